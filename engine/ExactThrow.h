#pragma once

#include <array>

#include "Match.h"
#include "MatchEvents.h"
#include "Types.h"

namespace pucklane {

// A launched throw played in exact 0.02 s ticks (Match::runToRest's
// arithmetic) at the pace of a clock: every party that plays the same launch
// on the same match this way sees the same motion and the same rest state,
// however its frames fall. The whole throw is worked out at the launch, so
// its rest state is known before it is shown; then each frame ticks the live
// match on to the last tick due and shows the pucks between that tick and
// the next.
class ExactThrow {
  public:
    // More ticks than any throw slides (a puck faster than any launch stops
    // within 30,000 on the slickest board): past them a throw is stopped.
    static constexpr int kMaxTicks = 120000;

    // `launched`: the match just after an accepted launch.
    explicit ExactThrow(const Match& launched);

    // The moving ticks to rest, and the rest state with fouls removed, as
    // Match::runToRest and killFoulPucks leave it.
    int ticks() const { return ticks_; }
    const Match::RestState& rest() const { return rest_; }

    // Ticks `live` (the match `launched` was copied from, untouched since)
    // on to the last tick due `elapsed` seconds after the launch, telling
    // `events` of each tick's contacts, bounces and exits.
    void advance(Match& live, double elapsed, MatchEvents* events);
    // Ticks played on the live match so far.
    int ticksPlayed() const { return played_; }
    // Where puck i shows at the `elapsed` last given: between the live
    // match's tick and the next, in proportion.
    BoardPoint shownAt(int i) const { return shown_[static_cast<std::size_t>(i)]; }

  private:
    Match next_;  // the live match one tick on
    Match::RestState rest_;
    int ticks_ = 0;
    int played_ = 0;
    std::array<BoardPoint, Match::kPucks> shown_{};
};

}  // namespace pucklane
