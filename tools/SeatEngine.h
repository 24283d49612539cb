#pragma once

#include "net/OnlineMatch.h"

namespace pucklane {

// A headless device's launch, chosen on the real engine: builds a board from
// the room's match and lets the computer (or a random launch) throw the
// turn's puck. Where it comes to rest is the match's to work out
// (OnlineMatch::throwPuck).
class SeatEngine {
  public:
    // Champion: the computer at the setting's end with the deeper search.
    enum class Bot { Computer, Champion, Random };

    struct Throw {
        BoardPoint from;
        BoardPoint velocity;
        bool ok = false;  // false: the engine launched nothing (a bug)
    };

    SeatEngine(Bot bot, double difficulty) : bot_(bot), difficulty_(difficulty) {}

    // The throw of the side to throw in `match`; `seed` chooses it.
    Throw play(const net::OnlineMatch& match, unsigned seed) const;

  private:
    Bot bot_;
    double difficulty_;  // the setting's position, 0..1
};

}  // namespace pucklane
