#include "LoggedThrow.h"

namespace pucklane {

ShotLog::Throw loggedThrow(int puck, BoardPoint from, BoardPoint velocity, double launchClock,
                           const RestState& rest) {
    ShotLog::Throw t;
    t.puck = puck;
    t.fromX = from.x;
    t.fromY = from.y;
    t.velocityX = velocity.x;
    t.velocityY = velocity.y;
    t.launchClock = launchClock;
    t.rest = rest;
    return t;
}

}  // namespace pucklane
