#pragma once

#include "Types.h"

namespace pucklane {

// Velocities of two pucks at positions pA and pB after their contact: the
// components along the line of centres exchanged in part (elasticity e),
// those across it kept.
void contactVelocities(BoardPoint pA, BoardPoint vA, BoardPoint pB, BoardPoint vB, double e,
                       BoardPoint& outA, BoardPoint& outB);

}  // namespace pucklane
