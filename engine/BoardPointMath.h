/*
 * Does point sums and differences in single precision, while roots, scaling and division run in
 * double and round to single once per coordinate. Board::generateNoisyThrows repeats these steps
 * inline, so moving a rounding here would make its throws differ from those of generateNoisyThrow.
 */
#pragma once

// The board's point arithmetic, inline: the play-outs and the contact loop
// call it millions of times a match. Included by Board.h only.

#include <cmath>

namespace pucklane {

inline double Board::dotProductOfPoint(BoardPoint a, BoardPoint otherPoint) {
    const float sum = a.x * otherPoint.x + a.y * otherPoint.y;
    return static_cast<double>(sum);
}

inline double Board::magnitudeOfPoint(BoardPoint p) {
    const float sum = p.x * p.x + p.y * p.y;
    return std::sqrt(static_cast<double>(sum));
}

inline double Board::distanceFromPoint(BoardPoint a, BoardPoint otherPoint) {
    return magnitudeOfPoint(subtractFromPoint(a, otherPoint));
}

inline BoardPoint Board::subtractFromPoint(BoardPoint a, BoardPoint otherPoint) {
    return BoardPoint{a.x - otherPoint.x, a.y - otherPoint.y};
}

inline BoardPoint Board::addToPoint(BoardPoint a, BoardPoint otherPoint) {
    return BoardPoint{a.x + otherPoint.x, a.y + otherPoint.y};
}

inline BoardPoint Board::multiplyPoint(BoardPoint p, double byScalar) {
    return BoardPoint{static_cast<float>(static_cast<double>(p.x) * byScalar),
                      static_cast<float>(static_cast<double>(p.y) * byScalar)};
}

inline BoardPoint Board::normalizePoint(BoardPoint p) {
    const double m = magnitudeOfPoint(p);
    // Catches the zero vector, whose 0 / 0 would put NaN into both coordinates. Otherwise (3, 4)
    // has m = 5 and gives (0.6, 0.8).
    if (m == 0.0) {
        return BoardPoint{0.0f, 0.0f};
    }
    return BoardPoint{static_cast<float>(static_cast<double>(p.x) / m),
                      static_cast<float>(static_cast<double>(p.y) / m)};
}

}  // namespace pucklane
