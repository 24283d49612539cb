#pragma once

#include <optional>

namespace pucklane {

// When the loop draws and how long it may sleep. The screen changes only in
// event handlers and timer callbacks (and during a flip), so a frame is drawn
// after those and not otherwise, but at least every few seconds in case the
// platform lost the last one. Between frames the thread sleeps in the event
// wait until an event, the next timer or that time: an idle game draws (and
// wakes) once in five seconds; a frame costs a software renderer some
// milliseconds on every core.
class FramePacer {
  public:
    static constexpr double kKeepAlive = 5.0;  // seconds between frames at the most

    // Something on screen may have changed.
    void invalidate() { needsFrame_ = true; }
    bool frameDue(double now, bool animating) const {
        return needsFrame_ || animating || now - lastFrame_ >= kKeepAlive;
    }
    void frameDrawn(double now) {
        needsFrame_ = false;
        lastFrame_ = now;
    }

    struct Output {
        double refreshInterval;  // seconds
        bool vsync;
        bool visible;
    };
    // Seconds to wait for events before the next pass, from a pass that
    // began at frameStart. While animating, the display's refresh paces the
    // loop (with vsync the present has already waited for it).
    double waitTime(double now, double frameStart, bool animating, const Output& output,
                    std::optional<double> nextDeadline) const;

  private:
    bool needsFrame_ = true;
    double lastFrame_ = -kKeepAlive;
};

}  // namespace pucklane
