#pragma once

#include <cstddef>
#include <vector>

#include "record/GameInfo.h"

namespace pucklane {

// Take back: the match as the record held it when each of a person's last
// turns was set up (the records saved then), so that a slip can be undone.
// Against the computer that goes back to before the person's last throw,
// the computer's reply undone with it; with two people on one device, to
// before the last throw. Kept while the program runs.
class TakeBack {
  public:
    static constexpr std::size_t kDepth = 16;  // turns kept

    // The engine wrote a new turn into `gi`; `personsTurn`: a person throws it.
    void turnRecorded(const GameInfo& gi, bool personsTurn);
    // Whether there is a throw to take back. `throwUnderWay`: the board is
    // running a person's throw from the last turn recorded, which is then the
    // one taken back.
    bool canTakeBack(const GameInfo& gi, bool throwUnderWay) const;
    // Puts the match of that turn back into `gi` (the settings and the
    // player's record of results kept); false when there is none.
    bool takeBack(GameInfo& gi, bool throwUnderWay);
    // A new match: nothing to take back.
    void clear() { turns_.clear(); }

  private:
    // The index of the turn to go back to, or -1.
    int target(const GameInfo& gi, bool throwUnderWay) const;

    std::vector<GameInfo> turns_;  // oldest first
};

}  // namespace pucklane
