#pragma once

#include <cstdio>
#include <string>

namespace pucklane {

// A puck's points as its labels show them: nothing for 0.
inline std::string pointsText(int points) {
    if (points == 0) return {};
    char text[16];
    std::snprintf(text, sizeof text, "%d", points);
    return text;
}

}  // namespace pucklane
