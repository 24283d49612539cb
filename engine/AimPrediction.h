#pragma once

#include <optional>
#include <vector>

#include "Match.h"
#include "Types.h"

namespace pucklane {

// Where the active puck would go if it were let go now: the match copied,
// the throw launched on the copy and run to rest in the engine's own exact
// ticks, the match itself untouched.
struct AimPrediction {
    // Set when the launch would be refused; nothing else is then.
    std::optional<ThrowRefusal> refusal;
    // The thrown puck's centre at the launch and after each tick, while it
    // is in play; at most kMaxTicks + 1 points.
    std::vector<BoardPoint> path;
    BoardPoint rest{};         // where it comes to rest (the last point of path)
    bool staysInPlay = false;  // false: it would leave the board
    bool foul = false;         // it would rest short of the foul line
    bool cutShort = false;     // still moving after kMaxTicks: `rest` is where it got to
    int ticks = 0;

    // A throw longer than this (20 s) is cut short: only the slickest board
    // with the bumpers on keeps a puck going that long, and the guide's cost
    // stays bounded.
    static constexpr int kMaxTicks = 1000;

    // The prediction for launching `match`'s active puck from `from` with
    // `velocity` (board units per second).
    static AimPrediction of(const Match& match, BoardPoint from, BoardPoint velocity);
};

}  // namespace pucklane
