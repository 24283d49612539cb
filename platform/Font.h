#pragma once

namespace pucklane {

// The system font, plain or bold, at a size in points.
struct Font {
    float size = 17.0f;
    bool bold = false;

    static constexpr Font system(float size) { return {size, false}; }
    static constexpr Font boldSystem(float size) { return {size, true}; }
};

inline bool operator==(const Font& a, const Font& b) {
    return a.size == b.size && a.bold == b.bold;
}
inline bool operator!=(const Font& a, const Font& b) {
    return !(a == b);
}

}  // namespace pucklane
