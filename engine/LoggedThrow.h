#pragma once

// A throw and its outcome as a shot log entry.

#include "Match.h"
#include "Types.h"
#include "record/ShotLog.h"

namespace pucklane {

ShotLog::Throw loggedThrow(int puck, BoardPoint from, BoardPoint velocity, double launchClock,
                           const RestState& rest);

}  // namespace pucklane
