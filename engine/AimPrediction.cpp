/*
 * Runs a throw tick by tick on a copy of the match and records where the puck goes, then derives
 * the outcome flags from the state in which the loop stopped.
 */
#include "AimPrediction.h"

#include "Rules.h"

namespace pucklane {

AimPrediction AimPrediction::of(const Match& match, BoardPoint from, BoardPoint velocity) {
    AimPrediction result;
    Match copy = match;
    result.refusal = copy.launch(from, velocity);
    if (result.refusal) {
        return result;
    }
    const int thrown = copy.activePuckIndex();
    result.path.reserve(256);
    result.path.push_back(copy.puck(thrown).location());
    while (!copy.isAnimationFinished() && result.ticks < kMaxTicks) {
        copy.tick(rules::kAnimationTick);
        ++result.ticks;
        // A puck that leaves adds no point, so rest stays its last place in play, while ticks
        // still counts this step.
        if (copy.puck(thrown).status() != PuckStatus::InPlay) break;
        result.path.push_back(copy.puck(thrown).location());
    }
    result.staysInPlay = copy.puck(thrown).status() == PuckStatus::InPlay;
    result.cutShort = result.staysInPlay && !copy.isAnimationFinished();
    result.rest = result.path.back();
    result.foul = result.staysInPlay && static_cast<double>(result.rest.y) > rules::kFoulThreshold;
    return result;
}

}  // namespace pucklane
