#include "VirtualRunLoop.h"

#include <utility>

namespace pucklane {

TimerId VirtualRunLoop::scheduleTimer(double interval, bool repeats,
                                      std::function<void()> callback) {
    const TimerId id = nextId_++;
    timers_.push_back(
        Timer{id, now_ + interval, interval, repeats, nextOrder_++, std::move(callback)});
    return id;
}

void VirtualRunLoop::invalidateTimer(TimerId id) {
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->id == id) {
            timers_.erase(it);
            return;
        }
    }
}

bool VirtualRunLoop::step() {
    if (timers_.empty()) {
        return false;
    }
    std::size_t next = 0;
    for (std::size_t i = 1; i < timers_.size(); ++i) {
        const Timer& t = timers_[i];
        const Timer& best = timers_[next];
        if (t.deadline < best.deadline || (t.deadline == best.deadline && t.order < best.order)) {
            next = i;
        }
    }
    now_ = timers_[next].deadline;
    // The callback may schedule or invalidate timers (itself included), so
    // it runs from a copy, after the timer's own entry is settled.
    std::function<void()> callback;
    if (timers_[next].repeats) {
        timers_[next].deadline = timers_[next].deadline + timers_[next].interval;
        callback = timers_[next].callback;
    } else {
        callback = std::move(timers_[next].callback);
        timers_.erase(timers_.begin() + static_cast<std::ptrdiff_t>(next));
    }
    callback();
    return true;
}

std::uint64_t VirtualRunLoop::run(const std::function<bool()>& stop, std::uint64_t maxSteps) {
    std::uint64_t fired = 0;
    while (fired < maxSteps && step()) {
        ++fired;
        if (stop && stop()) {
            break;
        }
    }
    return fired;
}

}  // namespace pucklane
