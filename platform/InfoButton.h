#pragma once

#include "platform/Control.h"

namespace pucklane {

// The small round "i" button, light style: a white disc with the letter.
// Its touch area reaches a little beyond the disc, which is small for a
// finger. Sends its action on touch-up inside.
class InfoButton : public Control {
  public:
    explicit InfoButton(const Rect& frame = {0.0f, 0.0f, 20.0f, 20.0f});

    bool pointInside(Point p) const override;

  protected:
    void draw(Painter& painter) const override;
    void trackingEnded(const Touch& touch, bool inside) override;
};

}  // namespace pucklane
