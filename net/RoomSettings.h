#pragma once

#include "engine/Rules.h"

namespace pucklane::net {

// A room's match settings as the settings screen holds them: positions 0..1
// for the three physical settings, the target (11 or 21), the bumpers and
// the time a side has for each turn. Fixed by the room's creator, with the
// physics version of the engine that works its throws out. The defaults
// are a fresh record's.
struct RoomSettings {
    double boardLength = 1.0;
    double friction = 0.5;
    double bounciness = 0.8;
    int target = 21;
    bool bumpers = false;
    int physics = rules::kPhysicsVersion;
    // Days a side has to throw (0: no limit; else 1, 3 or 7): past them it
    // loses the match, the server decides.
    int turnDays = 0;
};

inline bool operator==(const RoomSettings& a, const RoomSettings& b) {
    return a.boardLength == b.boardLength && a.friction == b.friction &&
           a.bounciness == b.bounciness && a.target == b.target && a.bumpers == b.bumpers &&
           a.physics == b.physics && a.turnDays == b.turnDays;
}

}  // namespace pucklane::net
