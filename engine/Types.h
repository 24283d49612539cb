#pragma once

// Value types shared by the engine, the computer player and the views.
// Board coordinates: x runs across the board from 0 to 1; y runs along it from
// 0 at the far (scoring) end to boardHeight at the near (throwing) end.

#include <cmath>

namespace pucklane {

// A point or vector in board units (a velocity: board units per second).
struct BoardPoint {
    float x = 0.0f;
    float y = 0.0f;
};

// Same layout as BoardPoint; the computer player keeps an aiming target or a
// launch velocity in it.
struct BoardSize {
    float width = 0.0f;
    float height = 0.0f;
};

// A throw: origin = launch point; size = aiming target (a plan) or launch
// velocity (a noisy throw).
struct BoardRect {
    BoardPoint origin;
    BoardSize size;
};

// Colour of a puck or a side.
enum class PuckColor : int { Blue = 0, Red = 1 };

// State of a puck.
enum class PuckStatus : int { Waiting = 0, InPlay = 1, Removed = 2 };

inline bool operator==(BoardPoint a, BoardPoint b) {
    return a.x == b.x && a.y == b.y;
}

// Bit for bit, as far as play can tell: -0.0 and 0.0 differ (no NaN is ever
// a puck's place or velocity).
inline bool sameBits(BoardPoint a, BoardPoint b) {
    return std::signbit(a.x) == std::signbit(b.x) && std::signbit(a.y) == std::signbit(b.y) &&
           a == b;
}

}  // namespace pucklane
