#pragma once

namespace pucklane {

// A position or offset in points (origin top left, y downward).
struct Point {
    float x = 0.0f;
    float y = 0.0f;
};

inline bool operator==(Point a, Point b) {
    return a.x == b.x && a.y == b.y;
}
inline bool operator!=(Point a, Point b) {
    return !(a == b);
}
inline Point operator+(Point a, Point b) {
    return {a.x + b.x, a.y + b.y};
}
inline Point operator-(Point a, Point b) {
    return {a.x - b.x, a.y - b.y};
}

}  // namespace pucklane
