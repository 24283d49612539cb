#include "platform/InputRouter.h"

#include <SDL2/SDL.h>

#include "platform/Display.h"

namespace pucklane {

namespace {

// How far one notch of the wheel scrolls, in points.
constexpr float kWheelStep = 40.0f;

enum class Kind { Mouse, Finger };

// One row per SDL event type that can move the touch.
struct Route {
    Uint32 type;
    Kind kind;
    TouchPhase phase;
};
constexpr Route kRoutes[] = {
    {SDL_MOUSEBUTTONDOWN, Kind::Mouse, TouchPhase::Began},
    {SDL_MOUSEMOTION, Kind::Mouse, TouchPhase::Moved},
    {SDL_MOUSEBUTTONUP, Kind::Mouse, TouchPhase::Ended},
    {SDL_FINGERDOWN, Kind::Finger, TouchPhase::Began},
    {SDL_FINGERMOTION, Kind::Finger, TouchPhase::Moved},
    {SDL_FINGERUP, Kind::Finger, TouchPhase::Ended},
};

// What a pointer event says, once read in the terms of its kind.
struct Reading {
    bool ours;  // false: a duplicate of the other kind, or another button
    long long id;
    Point point;
    bool buttonHeld;  // mouse motion: with the left button down
};

Reading readMouse(const SDL_Event& e, const Display& display) {
    if (e.type == SDL_MOUSEMOTION) {
        return {e.motion.which != SDL_TOUCH_MOUSEID, 0,
                display.pointFromWindow(float(e.motion.x), float(e.motion.y)),
                (e.motion.state & SDL_BUTTON_LMASK) != 0};
    }
    return {e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT, 0,
            display.pointFromWindow(float(e.button.x), float(e.button.y)), true};
}

Reading readFinger(const SDL_Event& e, const Display& display) {
    return {e.tfinger.touchId != SDL_MOUSE_TOUCHID, static_cast<long long>(e.tfinger.fingerId),
            display.pointFromNormalized(e.tfinger.x, e.tfinger.y), true};
}

}  // namespace

bool InputRouter::handle(const SDL_Event& e, const Display& display, const Sinks& sinks) {
    if (e.type == SDL_MOUSEWHEEL) {
        if (e.wheel.which != SDL_TOUCH_MOUSEID && sinks.wheel) {
            float dy = e.wheel.preciseY;
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
                dy = -dy;
            }
            sinks.wheel(display.pointFromWindow(float(e.wheel.mouseX), float(e.wheel.mouseY)),
                        dy * kWheelStep);
        }
        return true;
    }
    const Route* route = nullptr;
    for (const Route& r : kRoutes) {
        if (r.type == e.type) {
            route = &r;
            break;
        }
    }
    if (route == nullptr) {
        return false;
    }
    const Source source = route->kind == Kind::Mouse ? Source::Mouse : Source::Finger;
    const Reading in = route->kind == Kind::Mouse ? readMouse(e, display) : readFinger(e, display);
    if (!in.ours) {
        return true;
    }
    TouchPhase phase = route->phase;
    if (phase == TouchPhase::Began) {
        // The mouse may press again over its own lost release; a finger
        // waits until nothing is down.
        const bool free = source_ == Source::None || (source == Source::Mouse && source_ == source);
        if (!free) {
            return true;
        }
        source_ = source;
        finger_ = in.id;
    } else {
        if (source_ != source || in.id != finger_) {
            return true;
        }
        if (!in.buttonHeld) {
            phase = TouchPhase::Ended;  // the button came up where we didn't see it
        }
        if (phase == TouchPhase::Ended) {
            source_ = Source::None;
        }
    }
    if (sinks.touch) {
        sinks.touch(phase, in.point, double(e.common.timestamp) / 1000.0);
    }
    return true;
}

}  // namespace pucklane
