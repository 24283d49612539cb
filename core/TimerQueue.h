#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/RunLoop.h"

namespace pucklane {

// The ordered timers of a run loop, with one set of rules for every clock:
//
// - a timer scheduled at time n with interval i is due at n + i; intervals
//   under kMinimumInterval (or NaN) count as kMinimumInterval, so no timer
//   can hold a loop at one instant;
// - the earliest deadline fires first; ties go to the timer scheduled first;
// - a repeating timer due at d is next due at d + i; when the clock has
//   already passed that (a busy thread on a real clock) the missed firings
//   are skipped, not made up in a burst;
// - a timer's entry is settled before its callback runs, so the callback may
//   schedule or invalidate timers, itself included; no call comes after
//   remove().
class TimerQueue {
  public:
    static constexpr double kMinimumInterval = 0.0001;

    TimerId add(double now, double interval, bool repeats, std::function<void()> callback) {
        if (!(interval >= kMinimumInterval)) {
            interval = kMinimumInterval;
        }
        const TimerId id = nextId_++;
        timers_.push_back(Timer{id, now + interval, interval, repeats, nextOrder_++,
                                std::make_shared<std::function<void()>>(std::move(callback))});
        return id;
    }

    // Unknown, spent and zero ids are ignored.
    void remove(TimerId id) {
        for (auto it = timers_.begin(); it != timers_.end(); ++it) {
            if (it->id == id) {
                timers_.erase(it);
                return;
            }
        }
    }

    std::optional<double> nextDeadline() const {
        const std::size_t next = earliest(std::numeric_limits<double>::infinity());
        return next < timers_.size() ? std::optional<double>(timers_[next].deadline) : std::nullopt;
    }
    bool empty() const { return timers_.empty(); }
    std::size_t size() const { return timers_.size(); }

    // Fires the earliest timer due at or before `limit`; false when none is.
    // `reachDeadline(d)` is told the deadline before the call and returns the
    // clock's reading then (a virtual clock moves to d; a real one just
    // reads the time).
    template <typename ReachDeadline>
    bool fireNext(double limit, ReachDeadline&& reachDeadline) {
        const std::size_t next = earliest(limit);
        if (next >= timers_.size()) {
            return false;
        }
        Timer& timer = timers_[next];
        const double current = reachDeadline(timer.deadline);
        const std::shared_ptr<std::function<void()>> callback = timer.callback;
        if (timer.repeats) {
            timer.deadline = nextDue(timer, current);
        } else {
            timers_.erase(timers_.begin() + static_cast<std::ptrdiff_t>(next));
        }
        if (*callback) {
            (*callback)();
        }
        return true;
    }

  private:
    struct Timer {
        TimerId id;
        double deadline;
        double interval;
        bool repeats;
        std::uint64_t order;
        std::shared_ptr<std::function<void()>> callback;
    };

    // The index of the earliest timer due by `limit`, or size() when none is.
    // A handful of timers at a time: a linear scan will do.
    std::size_t earliest(double limit) const {
        std::size_t best = timers_.size();
        for (std::size_t i = 0; i < timers_.size(); ++i) {
            const Timer& t = timers_[i];
            if (t.deadline > limit) {
                continue;
            }
            if (best == timers_.size() || t.deadline < timers_[best].deadline ||
                (t.deadline == timers_[best].deadline && t.order < timers_[best].order)) {
                best = i;
            }
        }
        return best;
    }

    static double nextDue(const Timer& t, double current) {
        double due = t.deadline + t.interval;
        if (!(due > current)) {
            const double missed = std::floor((current - t.deadline) / t.interval);
            due = t.deadline + (missed + 1.0) * t.interval;
            if (!(due > current)) {
                due = std::nextafter(current, std::numeric_limits<double>::infinity());
            }
        }
        return due;
    }

    TimerId nextId_ = 1;
    std::uint64_t nextOrder_ = 0;
    std::vector<Timer> timers_;
};

}  // namespace pucklane
