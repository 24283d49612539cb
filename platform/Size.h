#pragma once

namespace pucklane {

// An extent in points.
struct Size {
    float width = 0.0f;
    float height = 0.0f;
};

inline bool operator==(Size a, Size b) {
    return a.width == b.width && a.height == b.height;
}
inline bool operator!=(Size a, Size b) {
    return !(a == b);
}

}  // namespace pucklane
