#pragma once

#include "platform/Point.h"
#include "platform/Rect.h"

namespace pucklane {

// Maps (x, y) to (a·x + c·y + tx, b·x + d·y + ty). The six coefficients are
// single precision; a point is mapped in double precision and the result
// rounded to single, so a mapping done twice gives the same floats.
struct AffineTransform {
    float a = 1.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 1.0f;
    float tx = 0.0f;
    float ty = 0.0f;

    static AffineTransform identity() { return {}; }
    static AffineTransform scale(float sx, float sy) { return {sx, 0.0f, 0.0f, sy, 0.0f, 0.0f}; }
    static AffineTransform translation(float x, float y) { return {1.0f, 0.0f, 0.0f, 1.0f, x, y}; }

    Point apply(Point p) const;
    // The smallest rectangle holding the four mapped corners of `r`.
    Rect applyToRect(const Rect& r) const;

    bool isInvertible() const;
    // The inverse, computed in single precision. A transform that cannot be
    // inverted (zero or non-finite determinant) is returned unchanged.
    AffineTransform inverted() const;
};

inline bool operator==(const AffineTransform& x, const AffineTransform& y) {
    return x.a == y.a && x.b == y.b && x.c == y.c && x.d == y.d && x.tx == y.tx && x.ty == y.ty;
}

}  // namespace pucklane
