#pragma once

namespace pucklane {

class GameInfo;

// The record's settings as a match plays them: slider positions in [0, 1]
// mapped (clamped) onto their physical ranges, and the rest copied.
struct MatchSettings {
    double boardHeight = 6.0;  // board units
    double friction = 1.0;     // deceleration, board units per second squared
    double elasticity = 0.75;  // 0.51 .. 1.0
    bool bumpers = false;
    int gamePoints = 21;

    static MatchSettings fromRecord(const GameInfo& gi);
};

// The computer's skill for a skill setting position (0..1): 0.001 .. 0.99.
double skillFromPosition(double position);

}  // namespace pucklane
