/*
 * Resolves a contact in axes along and across the line of centres, then turns the results back
 * into board axes.
 */
#include "Collision.h"

#include "PointMath.h"

namespace pucklane {

void contactVelocities(BoardPoint pA, BoardPoint vA, BoardPoint pB, BoardPoint vB, double e,
                       BoardPoint& outA, BoardPoint& outB) {
    const BoardPoint n = normalizePoint(subtractFromPoint(pA, pB));
    const BoardPoint t{-n.y, n.x};
    const double aN = dotProductOfPoint(vA, n);
    const double aT = dotProductOfPoint(vA, t);
    const double bN = dotProductOfPoint(vB, n);
    const double bT = dotProductOfPoint(vB, t);
    // The two results add up to aN + bN for any e: -2 and 0 with e = 0.9 become -0.2 and -1.8.
    const double aN2 = bN * e + aN * (1 - e);
    const double bN2 = aN * e + bN * (1 - e);
    outA = addToPoint(multiplyPoint(n, aN2), multiplyPoint(t, aT));
    outB = addToPoint(multiplyPoint(n, bN2), multiplyPoint(t, bT));
}

}  // namespace pucklane
