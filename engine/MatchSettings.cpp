/*
 * Converts stored slider positions into the physical values a match runs on, with one shared
 * mapping for the board settings and the computer's skill.
 */
#include "MatchSettings.h"

#include "PointMath.h"
#include "Rules.h"
#include "record/GameInfo.h"

namespace pucklane {

namespace {

// Position 0 gives range.min and 1 gives range.max, so a range's order sets the slider's
// direction.
double mapped(double position, rules::Range range) {
    return interpolateWithParameter(position, range.min, range.max);
}

}  // namespace

MatchSettings MatchSettings::fromRecord(const GameInfo& gi) {
    MatchSettings s;
    s.boardHeight = mapped(gi.boardHeight(), rules::kBoardLengthRange);
    s.friction = mapped(gi.friction(), rules::kFrictionRange);
    s.elasticity = mapped(gi.elasticity(), rules::kElasticityRange);
    s.bumpers = gi.bumpers();
    s.gamePoints = gi.gamePoints();
    return s;
}

double skillFromPosition(double position) {
    return mapped(position, rules::kSkillRange);
}

}  // namespace pucklane
