/*
 * Copies a throw and the rest state after it into plain log fields, and a logged rest state back
 * into a Match::RestState. Pucks keep their index both ways.
 */
#include "LoggedThrow.h"

namespace pucklane {

ShotLog::Throw loggedThrow(int puck, BoardPoint from, BoardPoint velocity, double launchClock,
                           const Match::RestState& rest) {
    ShotLog::Throw t;
    t.puck = puck;
    t.fromX = from.x;
    t.fromY = from.y;
    t.velocityX = velocity.x;
    t.velocityY = velocity.y;
    t.launchClock = launchClock;
    for (std::size_t i = 0; i < rest.location.size(); ++i) {
        // The status is stored as the enumerator's number, so renumbering PuckStatus would change
        // what existing entries mean.
        t.rest.pucks[i] = ShotLog::PuckRest{rest.location[i].x, rest.location[i].y,
                                            static_cast<int>(rest.status[i])};
    }
    t.rest.blueScore = rest.blueScore;
    t.rest.redScore = rest.redScore;
    t.rest.blueTotal = rest.blueTotal;
    t.rest.redTotal = rest.redTotal;
    return t;
}

Match::RestState restStateOf(const ShotLog::RestState& logged) {
    Match::RestState s;
    for (std::size_t i = 0; i < s.location.size(); ++i) {
        s.location[i] = BoardPoint{logged.pucks[i].x, logged.pucks[i].y};
        // The cast checks no range: the number must be one that loggedThrow wrote.
        s.status[i] = static_cast<PuckStatus>(logged.pucks[i].status);
    }
    s.blueScore = logged.blueScore;
    s.redScore = logged.redScore;
    s.blueTotal = logged.blueTotal;
    s.redTotal = logged.redTotal;
    return s;
}

}  // namespace pucklane
