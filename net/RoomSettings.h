#pragma once

#include "engine/Rules.h"

namespace pucklane::net {

// A room's match settings as the settings screen holds them: positions 0..1
// for the three physical settings, the target (11 or 21) and the bumpers.
// Fixed by the room's creator, with the physics version of the engine that
// works its throws out. The defaults are a fresh record's.
struct RoomSettings {
    double boardLength = 1.0;
    double friction = 0.5;
    double bounciness = 0.8;
    int target = 21;
    bool bumpers = false;
    int physics = rules::kPhysicsVersion;
};

inline bool operator==(const RoomSettings& a, const RoomSettings& b) {
    return a.boardLength == b.boardLength && a.friction == b.friction &&
           a.bounciness == b.bounciness && a.target == b.target && a.bumpers == b.bumpers &&
           a.physics == b.physics;
}

}  // namespace pucklane::net
