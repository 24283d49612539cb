/*
 * A plain value of four floats, stored as given: nothing here clamps a component to its range.
 */
#pragma once

namespace pucklane {

// A colour with straight (not premultiplied) alpha; components in [0, 1].
struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;

    static constexpr Color black() { return {0.0f, 0.0f, 0.0f, 1.0f}; }
    static constexpr Color blue() { return {0.0f, 0.0f, 1.0f, 1.0f}; }
    static constexpr Color brown() { return {0.6f, 0.4f, 0.2f, 1.0f}; }
    static constexpr Color clear() { return {0.0f, 0.0f, 0.0f, 0.0f}; }
    static constexpr Color white() { return {1.0f, 1.0f, 1.0f, 1.0f}; }

    Color withAlpha(float alpha) const { return {r, g, b, alpha}; }
    // Negated so that a NaN alpha counts as clear too, as a negative one does.
    bool isClear() const { return !(a > 0.0f); }
};

inline bool operator==(const Color& x, const Color& y) {
    // Exact comparison, without tolerance, so colours reached by different arithmetic may differ.
    return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
}
inline bool operator!=(const Color& x, const Color& y) {
    return !(x == y);
}

}  // namespace pucklane
