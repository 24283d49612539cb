#pragma once

// Constants and small helpers the Board's concept files share.

#include <cstdio>
#include <limits>
#include <string>

#include "Types.h"

namespace pucklane::detail {

constexpr double kAnimationTick = 0.02;        // seconds
constexpr double kReleaseLine = 2.575;         // a launch must start behind it
constexpr double kContactTolerance = 0.0001;   // seconds
constexpr double kContactDistanceSq = 0.0225;  // (0.15 board units)^2
constexpr double kFoulThreshold = 2.425;

template <typename... Ints>
std::string format(const char* fmt, Ints... values) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, values...);
    return buf;
}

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
    if (y > kFoulThreshold) return 0;
    if (y > 0.525) return 1;
    if (y > 0.225) return 2;
    if (y > 0.075) return 3;
    return 4;
}

// Velocities of two pucks at positions pA and pB after their contact: the
// components along the line of centres exchanged in part (elasticity e),
// those across it kept.
void contactVelocities(BoardPoint pA, BoardPoint vA, BoardPoint pB, BoardPoint vB, double e,
                       BoardPoint& outA, BoardPoint& outB);

}  // namespace pucklane::detail
