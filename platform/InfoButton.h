#pragma once

#include "platform/Control.h"

namespace pucklane {

// The small round "i" button, light style: a white disc with the letter.
// Its touch area reaches a little beyond the disc, which is small for a
// finger. Sends its action on touch-up inside.
class InfoButton : public Control {
  public:
    explicit InfoButton(const Rect& frame = {0.0f, 0.0f, 20.0f, 20.0f});

    // A finger hits it well beyond the disc it draws: 44 points square and
    // more, enough on a phone on its side too.
    bool pointInside(Point p) const override;
    Rect hitRect() const override;
    std::string accessibilityLabel() const override { return "Settings"; }

  protected:
    void draw(Painter& painter) const override;
    void trackingEnded(const Touch& touch, bool inside) override;
};

}  // namespace pucklane
