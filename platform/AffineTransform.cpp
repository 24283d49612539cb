/*
 * Maps points and rectangles through a transform and inverts it. Both mappings share one
 * double-precision helper and round to float only at the end, while the determinant and the
 * inverse stay in float.
 */
#include "platform/AffineTransform.h"

#include <algorithm>
#include <cmath>

namespace pucklane {

namespace {

struct DoublePoint {
    double x;
    double y;
};

DoublePoint mapExact(const AffineTransform& t, double x, double y) {
    return {double(t.a) * x + double(t.c) * y + double(t.tx),
            double(t.b) * x + double(t.d) * y + double(t.ty)};
}

}  // namespace

Point AffineTransform::apply(Point p) const {
    const DoublePoint m = mapExact(*this, p.x, p.y);
    return {float(m.x), float(m.y)};
}

Rect AffineTransform::applyToRect(const Rect& r) const {
    const double x0 = r.minX();
    const double y0 = r.minY();
    const double x1 = r.maxX();
    const double y1 = r.maxY();
    // All four corners are needed: under a rotation or a negative scale the corner that was least
    // need not stay so.
    const DoublePoint corners[4] = {mapExact(*this, x0, y0), mapExact(*this, x1, y0),
                                    mapExact(*this, x0, y1), mapExact(*this, x1, y1)};
    double minX = corners[0].x;
    double maxX = corners[0].x;
    double minY = corners[0].y;
    double maxY = corners[0].y;
    for (const DoublePoint& p : corners) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return {float(minX), float(minY), float(maxX - minX), float(maxY - minY)};
}

bool AffineTransform::isInvertible() const {
    const float det = a * d - b * c;
    return det != 0.0f && std::isfinite(det);
}

AffineTransform AffineTransform::inverted() const {
    const float det = a * d - b * c;
    if (det == 0.0f || !std::isfinite(det)) {
        return *this;
    }
    // With a = 2, d = 4, tx = 6 and the rest zero, det is 8 and the result has a = 0.5, d = 0.25,
    // tx = -3, so x = 1 goes to 8 and back to 1.
    return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
}

}  // namespace pucklane
