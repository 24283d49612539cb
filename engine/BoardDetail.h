#pragma once

// Constants and small helpers the Board's concept files share.

#include <cstdio>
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

// Velocities of two pucks at positions pA and pB after their contact: the
// components along the line of centres exchanged in part (elasticity e),
// those across it kept.
void contactVelocities(BoardPoint pA, BoardPoint vA, BoardPoint pB, BoardPoint vB, double e,
                       BoardPoint& outA, BoardPoint& outB);

}  // namespace pucklane::detail
