#pragma once

// The record's shot log holds plain numbers; these turn a throw and its
// outcome into a log entry and back.

#include "Match.h"
#include "Types.h"
#include "record/ShotLog.h"

namespace pucklane {

ShotLog::Throw loggedThrow(int puck, BoardPoint from, BoardPoint velocity, double launchClock,
                           const Match::RestState& rest);
Match::RestState restStateOf(const ShotLog::RestState& logged);

}  // namespace pucklane
