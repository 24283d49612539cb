/*
 * Runs a scaled clock on top of another run loop. A timer here is backed by a real one with its
 * interval divided by the speed, and now() scales the real time passed since the speed last
 * changed. Callers see only this clock's own ids.
 */
#include "ReplayClock.h"

#include <utility>

namespace pucklane {

ReplayClock::ReplayClock(RunLoop& real) : real_(real), realBase_(real.now()) {}

ReplayClock::~ReplayClock() {
    for (const Timer& timer : timers_) real_.invalidateTimer(timer.real);
}

double ReplayClock::now() const {
    return base_ + (real_.now() - realBase_) * speed_;
}

ReplayClock::Timer* ReplayClock::find(TimerId id) {
    for (Timer& timer : timers_) {
        if (timer.id == id) return &timer;
    }
    return nullptr;
}

void ReplayClock::arm(Timer& timer) {
    // Captures the id and not the record's address, which goes stale when timers_ grows or erases.
    timer.real = real_.scheduleTimer(timer.interval / speed_, timer.repeats, [this, id = timer.id] {
        Timer* t = find(id);
        if (t == nullptr) return;
        // A one-shot is gone before it runs: its callback may schedule anew.
        std::function<void()> callback = t->callback;
        if (!t->repeats) invalidateTimer(id);
        callback();
    });
}

TimerId ReplayClock::scheduleTimer(double interval, bool repeats, std::function<void()> callback) {
    timers_.push_back(Timer{++last_, interval, repeats, std::move(callback), 0});
    arm(timers_.back());
    return last_;
}

void ReplayClock::invalidateTimer(TimerId id) {
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->id == id) {
            real_.invalidateTimer(it->real);
            timers_.erase(it);
            return;
        }
    }
}

void ReplayClock::setSpeed(double speed) {
    if (!(speed > 0.0) || speed == speed_) return;
    // Read before speed_ changes, so replay time doesn't jump: doubling from speed 1 after 2
    // seconds sets base_ to 2, and one real second later now() gives 4.
    base_ = now();
    realBase_ = real_.now();
    speed_ = speed;
    for (Timer& timer : timers_) {
        real_.invalidateTimer(timer.real);
        arm(timer);
    }
}

}  // namespace pucklane
