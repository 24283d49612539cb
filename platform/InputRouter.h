#pragma once

#include <functional>

#include "platform/Point.h"
#include "platform/Touch.h"

union SDL_Event;

namespace pucklane {

class Display;

// Turns SDL's mouse and finger events into the application's one touch.
// Whichever of the mouse's left button or a finger goes down first is
// followed until it comes up; the other is ignored meanwhile, and a second
// finger is never a second touch. Touches that SDL also reports as mouse
// events (and the reverse) are counted once. The wheel scrolls, in points.
class InputRouter {
  public:
    struct Sinks {
        std::function<void(TouchPhase, Point, double timestamp)> touch;
        std::function<void(Point where, float dy)> wheel;
    };

    // Handles `e` if it is pointer input; false when it is something else.
    bool handle(const SDL_Event& e, const Display& display, const Sinks& sinks);

  private:
    enum class Source { None, Mouse, Finger };
    Source source_ = Source::None;
    long long finger_ = 0;
};

}  // namespace pucklane
