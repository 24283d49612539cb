#include "ExactThrow.h"

#include <algorithm>
#include <cmath>

#include "Rules.h"

namespace pucklane {

ExactThrow::ExactThrow(const Match& launched) : next_(launched) {
    Match run = launched;
    while (!run.isAnimationFinished() && ticks_ < kMaxTicks) {
        run.tick(rules::kAnimationTick);
        ++ticks_;
    }
    if (!run.isAnimationFinished()) run.setRestState(run.restState());
    run.killFoulPucks();
    rest_ = run.restState();
    if (ticks_ > 0) next_.tick(rules::kAnimationTick);
    for (int i = 0; i < Match::kPucks; ++i) {
        shown_[static_cast<std::size_t>(i)] = launched.puck(i).location();
    }
}

void ExactThrow::advance(Match& live, double elapsed, MatchEvents* events) {
    // A frame a hair before a tick's time (a clock's rounding) shows that tick.
    const double at = std::max(0.0, elapsed / rules::kAnimationTick + 1e-6);
    const int due = static_cast<int>(std::min(std::floor(at), static_cast<double>(ticks_)));
    while (played_ < due) {
        live.tick(rules::kAnimationTick, events);
        ++played_;
        if (played_ < ticks_) {
            next_ = live;
            next_.tick(rules::kAnimationTick);
        }
    }
    if (played_ >= ticks_ && !live.isAnimationFinished()) live.setRestState(live.restState());
    const double between = played_ < ticks_ ? std::min(1.0, at - played_) : 0.0;
    for (int i = 0; i < Match::kPucks; ++i) {
        const PuckBody& a = live.puck(i);
        BoardPoint p = a.location();
        const PuckBody& b = next_.puck(i);
        if (between > 0.0 && a.status() == PuckStatus::InPlay && b.status() == PuckStatus::InPlay) {
            const BoardPoint q = b.location();
            p.x = static_cast<float>(p.x + (static_cast<double>(q.x) - p.x) * between);
            p.y = static_cast<float>(p.y + (static_cast<double>(q.y) - p.y) * between);
        }
        shown_[static_cast<std::size_t>(i)] = p;
    }
}

}  // namespace pucklane
