#pragma once

#include "net/OnlineMatch.h"

namespace pucklane {

// A headless device's throw, played on the real engine: builds a board from
// the room's match, lets the computer (or a random launch) throw the turn's
// puck, runs it to rest in the runner's exact ticks and reads the outcome.
class SeatEngine {
  public:
    // Champion: the computer at the setting's end with the deeper search.
    enum class Bot { Computer, Champion, Random };
    static constexpr int kTickStates = 60;

    struct Throw {
        BoardPoint from;
        BoardPoint velocity;
        int ticks = 0;
        net::WirePucks pucks{};
        // The pucks at each of the throw's first kTickStates ticks (TickStates).
        std::string tickStates;
        bool ok = false;  // false: the engine did not finish a throw (a bug)
    };

    SeatEngine(Bot bot, double difficulty) : bot_(bot), difficulty_(difficulty) {}

    // The throw of the side to throw in `match`; `seed` chooses it.
    Throw play(const net::OnlineMatch& match, unsigned seed) const;

  private:
    Bot bot_;
    double difficulty_;  // the setting's position, 0..1
};

}  // namespace pucklane
