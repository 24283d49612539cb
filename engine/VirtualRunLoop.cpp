/*
 * Drives timers on simulated time without waiting: step() moves the clock to the next deadline and
 * fires that timer, and run() repeats it.
 */
#include "VirtualRunLoop.h"

#include <limits>
#include <utility>

namespace pucklane {

TimerId VirtualRunLoop::scheduleTimer(double interval, bool repeats,
                                      std::function<void()> callback) {
    return timers_.add(now_, interval, repeats, std::move(callback));
}

void VirtualRunLoop::invalidateTimer(TimerId id) {
    timers_.remove(id);
}

bool VirtualRunLoop::step() {
    // With no upper limit, a timer is reached however far off its deadline.
    return timers_.fireNext(std::numeric_limits<double>::infinity(), [this](double deadline) {
        now_ = deadline;
        return now_;
    });
}

std::uint64_t VirtualRunLoop::run(const std::function<bool()>& stop, std::uint64_t maxSteps) {
    std::uint64_t fired = 0;
    while (fired < maxSteps && step()) {
        ++fired;
        // An empty stop is allowed and never ends the run.
        if (stop && stop()) {
            break;
        }
    }
    return fired;
}

}  // namespace pucklane
