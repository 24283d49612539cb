#pragma once

#include <cstddef>

#include "Match.h"
#include "MatchEvents.h"
#include "Types.h"
#include "record/GameInfo.h"

namespace pucklane {

// Plays a record's shot log back from the log's start on a Match, ticking
// from each launch as the runner's clock does (0.02 s apart): each throw is launched as logged and
// run to rest, compared with the logged outcome, and then the logged outcome is set, so the replay
// always goes on from where the match really was. Settings changes apply
// where they were made, as a board built anew would.
class Replay {
  public:
    // One entry played.
    struct Step {
        bool isThrow = false;
        // A throw: who threw what, and how it ended.
        int puckNum = 0;
        PuckColor side = PuckColor::Blue;
        int puck = 0;
        BoardPoint from;
        BoardPoint velocity;
        BoardPoint launchVelocity;  // as the puck reports it once launched
        // The logged puck is the one whose turn it was, and its launch one a
        // game can make.
        bool fitsTurn = true;
        bool refused = false;
        int ticks = 0;  // moving ticks to rest
        bool endedAsLogged = false;
        Match::RestState rest;     // the logged outcome, now the match's
        Match::TurnChange change;  // what setting up the next turn did
    };

    explicit Replay(const GameInfo& record);

    // The log has begun and holds at least one throw.
    bool usable() const { return usable_; }
    // Plays the next entry into `step`; false when none is left.
    bool next(Step& step, MatchEvents* events = nullptr);
    const Match& match() const { return match_; }

  private:
    void rebuild();

    GameInfo record_;  // the match fields as the board would save them
    Match match_;
    std::size_t next_ = 0;
    bool usable_ = false;
};

}  // namespace pucklane
