#pragma once

#include "platform/Point.h"
#include "platform/Size.h"

namespace pucklane {

// An axis-aligned rectangle in points. A negative width or height is allowed
// and means the rectangle runs the other way from its origin.
struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(Point o, Size s) : origin(o), size(s) {}
    Rect(float x, float y, float width, float height) : origin{x, y}, size{width, height} {}

    float minX() const { return size.width < 0.0f ? origin.x + size.width : origin.x; }
    float minY() const { return size.height < 0.0f ? origin.y + size.height : origin.y; }
    float maxX() const { return size.width < 0.0f ? origin.x : origin.x + size.width; }
    float maxY() const { return size.height < 0.0f ? origin.y : origin.y + size.height; }
    float midX() const { return (minX() + maxX()) * 0.5f; }
    float midY() const { return (minY() + maxY()) * 0.5f; }

    // Half-open, as hit testing wants: the right and bottom edges belong to
    // the neighbour.
    bool contains(Point p) const {
        return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
    }
    Rect insetBy(float dx, float dy) const {
        return {minX() + dx, minY() + dy, maxX() - minX() - 2.0f * dx, maxY() - minY() - 2.0f * dy};
    }
};

inline bool operator==(const Rect& a, const Rect& b) {
    return a.origin == b.origin && a.size == b.size;
}
inline bool operator!=(const Rect& a, const Rect& b) {
    return !(a == b);
}

}  // namespace pucklane
