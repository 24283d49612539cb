#pragma once

#include <string>
#include <utility>

#include "platform/Control.h"

namespace pucklane {

// A horizontal slider over 0 to 1 (single precision). Dragging the thumb
// moves it with the finger; a touch elsewhere on the track jumps it there
// first. The action goes out on every change made by touch.
class Slider : public Control {
  public:
    explicit Slider(const Rect& frame = {0.0f, 0.0f, 118.0f, 28.0f});

    float value() const { return value_; }
    // Clamped to [0, 1]; NaN gives 0.
    void setValue(float value);

    // The thumb's centre x in the slider's coordinates.
    float thumbCenterX() const;
    // What the value reads as ("6.00 long"), for screen readers; empty: a
    // percentage.
    const std::string& valueText() const { return valueText_; }
    void setValueText(std::string text) { valueText_ = std::move(text); }

  protected:
    void draw(Painter& painter) const override;
    void trackingBegan(const Touch& touch) override;
    void trackingMoved(const Touch& touch) override;
    void trackingEnded(const Touch& touch, bool inside) override;
    // The arrows move it a twentieth of its range; Space and Enter do nothing.
    void activated() override {}
    bool adjust(int direction) override;

  private:
    float thumbRadius() const;
    bool moveThumbTo(float x);

    float value_ = 0.0f;
    float grabOffset_ = 0.0f;
    std::string valueText_;
};

}  // namespace pucklane
