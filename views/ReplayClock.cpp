#include "ReplayClock.h"

#include <utility>

namespace pucklane {

ReplayClock::ReplayClock(RunLoop& real) : real_(real), realBase_(real.now()) {}

ReplayClock::~ReplayClock() {
    for (auto& [id, timer] : timers_) real_.invalidateTimer(timer.real);
}

double ReplayClock::now() const {
    return base_ + (real_.now() - realBase_) * speed_;
}

void ReplayClock::arm(TimerId id, Timer& timer) {
    timer.real = real_.scheduleTimer(timer.interval / speed_, timer.repeats, [this, id] {
        auto it = timers_.find(id);
        if (it == timers_.end()) return;
        // A one-shot is gone before it runs: its callback may schedule anew.
        std::function<void()> callback = it->second.callback;
        if (!it->second.repeats) timers_.erase(it);
        callback();
    });
}

TimerId ReplayClock::scheduleTimer(double interval, bool repeats, std::function<void()> callback) {
    const TimerId id = ++last_;
    Timer& timer = timers_[id];
    timer = Timer{interval, repeats, std::move(callback), 0};
    arm(id, timer);
    return id;
}

void ReplayClock::invalidateTimer(TimerId id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    real_.invalidateTimer(it->second.real);
    timers_.erase(it);
}

void ReplayClock::setSpeed(double speed) {
    if (!(speed > 0.0) || speed == speed_) return;
    base_ = now();
    realBase_ = real_.now();
    speed_ = speed;
    for (auto& [id, timer] : timers_) {
        real_.invalidateTimer(timer.real);
        arm(id, timer);
    }
}

}  // namespace pucklane
