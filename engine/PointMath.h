#pragma once

// Point arithmetic on board points, inline: the play-outs and the contact
// loop call it millions of times a match. Products and sums of components in
// single precision; scalings, divisions and square roots in double; results
// rounded to single.

#include <cmath>

#include "Types.h"

namespace pucklane {

// min + clamp(t, 0, 1) * (max - min). fmin/fmax also absorb a NaN setting
// read from a damaged record.
inline double interpolateWithParameter(double t, double min, double max) {
    const double clamped = std::fmax(0.0, std::fmin(1.0, t));
    return min + clamped * (max - min);
}

inline double dotProductOfPoint(BoardPoint a, BoardPoint otherPoint) {
    const float sum = a.x * otherPoint.x + a.y * otherPoint.y;
    return static_cast<double>(sum);
}

inline double magnitudeOfPoint(BoardPoint p) {
    const float sum = p.x * p.x + p.y * p.y;
    return std::sqrt(static_cast<double>(sum));
}

inline BoardPoint subtractFromPoint(BoardPoint a, BoardPoint otherPoint) {
    return BoardPoint{a.x - otherPoint.x, a.y - otherPoint.y};
}

inline BoardPoint addToPoint(BoardPoint a, BoardPoint otherPoint) {
    return BoardPoint{a.x + otherPoint.x, a.y + otherPoint.y};
}

inline double distanceFromPoint(BoardPoint a, BoardPoint otherPoint) {
    return magnitudeOfPoint(subtractFromPoint(a, otherPoint));
}

inline BoardPoint multiplyPoint(BoardPoint p, double byScalar) {
    return BoardPoint{static_cast<float>(static_cast<double>(p.x) * byScalar),
                      static_cast<float>(static_cast<double>(p.y) * byScalar)};
}

// The zero vector has no direction: it normalizes to (0, 0).
inline BoardPoint normalizePoint(BoardPoint p) {
    const double m = magnitudeOfPoint(p);
    if (m == 0.0) {
        return BoardPoint{0.0f, 0.0f};
    }
    return BoardPoint{static_cast<float>(static_cast<double>(p.x) / m),
                      static_cast<float>(static_cast<double>(p.y) / m)};
}

inline BoardPoint pointFromSize(BoardSize s) {
    return BoardPoint{s.width, s.height};
}

inline BoardSize sizeFromPoint(BoardPoint p) {
    return BoardSize{p.x, p.y};
}

}  // namespace pucklane
