/*
 * Picks a wait by whether a frame is wanted, the window is idle or it is hidden, then shortens it
 * to the next timer's deadline; a time already past gives 0.
 */
#include "platform/FramePacer.h"

#include <algorithm>

namespace pucklane {

double FramePacer::waitTime(double now, double frameStart, bool animating, const Output& output,
                            std::optional<double> nextDeadline) const {
    double wait = kKeepAlive;  // a hidden window has nothing to draw
    if (output.visible && (animating || needsFrame_)) {
        const double elapsed = now - frameStart;
        // At 60 Hz, a pass of 9 ms is taken to have waited in the present and goes straight on;
        // one of 4 ms sleeps the remaining 12.7 ms, so the loop doesn't spin.
        if (output.vsync && elapsed >= output.refreshInterval * 0.5) {
            return 0.0;
        }
        wait = output.refreshInterval - elapsed;
    } else if (output.visible) {
        wait = lastFrame_ + kKeepAlive - now;
    }
    if (nextDeadline) {
        wait = std::min(wait, *nextDeadline - now);
    }
    return std::max(0.0, wait);
}

}  // namespace pucklane
