#pragma once

#include "platform/Point.h"

namespace pucklane {

class View;

enum class TouchPhase { Began, Moved, Ended, Cancelled };

// One finger (or the mouse) at one moment. Only one touch is tracked at a
// time, so a set of touches is always this one.
struct Touch {
    Point location;          // in the window's points
    double timestamp = 0.0;  // seconds on the event clock

    // Where the touch is in `view`'s own coordinates.
    Point locationInView(const View& view) const;
};

}  // namespace pucklane
