#pragma once

#include "engine/Types.h"
#include "platform/Color.h"

namespace pucklane {

// Each side's colour for text and marks on the game's dark backings: light
// shades that keep their hue (Blue stays blue) and read at 4.5:1 or better.
constexpr Color kBlueText{0.62f, 0.76f, 1.0f, 1.0f};
constexpr Color kRedText{1.0f, 0.62f, 0.56f, 1.0f};
// What dark labels sit on where the board or the strip lies behind them.
constexpr Color kTextBacking{0.0f, 0.0f, 0.0f, 0.8f};

inline Color sideTextColor(PuckColor side) {
    return side == PuckColor::Red ? kRedText : kBlueText;
}
// The picture of a side's puck, with its mark.
inline const char* puckImageName(PuckColor side) {
    return side == PuckColor::Red ? "redpuck.png" : "bluepuck.png";
}

}  // namespace pucklane
