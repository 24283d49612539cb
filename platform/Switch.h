#pragma once

#include "platform/Control.h"

namespace pucklane {

// An on/off switch. A tap toggles it; a sideways drag sets it to the side the
// finger ends on. The action goes out when the state changes by touch, not
// when the program sets it.
class Switch : public Control {
  public:
    static constexpr Size kNaturalSize{51.0f, 31.0f};

    explicit Switch(const Rect& frame = {{0.0f, 0.0f}, kNaturalSize});

    bool isOn() const { return on_; }
    void setOn(bool on) { on_ = on; }

  protected:
    void draw(Painter& painter) const override;
    void trackingBegan(const Touch& touch) override;
    void trackingMoved(const Touch& touch) override;
    void trackingEnded(const Touch& touch, bool inside) override;
    void activated() override;
    bool adjust(int direction) override;

  private:
    bool on_ = false;
    bool dragged_ = false;
    float startX_ = 0.0f;
};

}  // namespace pucklane
