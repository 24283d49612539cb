#pragma once

// The points arithmetic of scoring, shared by the match and the play-outs.

#include <limits>

#include "Rules.h"

namespace pucklane {

// a + b held to the range of int: a record may hold any total, and a round's
// score must not wrap it round.
inline int saturatingAdd(int a, int b) {
    const long long sum = static_cast<long long>(a) + b;
    if (sum > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (sum < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(sum);
}

// Points of a puck in play at y for its side, when that side counts.
inline int zonePoints(double y) {
    if (y > rules::kFoulThreshold) return 0;
    if (y > rules::kOnePointEdge) return 1;
    if (y > rules::kTwoPointEdge) return 2;
    if (y > rules::kThreePointEdge) return 3;
    return 4;
}

}  // namespace pucklane
