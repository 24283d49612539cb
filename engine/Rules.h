#pragma once

// The numbers of the game's rules, each spelled once: the engine, the
// computer player's play-outs and the views all take them from here.
// Board units (the board is 1 wide); y = 0 is the far (scoring) end.

namespace pucklane::rules {

// The physics' version: one more whenever a change makes any throw end
// elsewhere, so that devices that would disagree never share a room.
constexpr int kPhysicsVersion = 1;

// Pucks are discs this wide; two touch when their centres are nearer.
constexpr double kPuckSize = 0.15;
constexpr double kPuckRadius = kPuckSize / 2;  // 0.075, exactly
// The same in single precision, as the views draw it.
constexpr float kPuckSide = static_cast<float>(kPuckSize);
constexpr double kContactDistanceSq = kPuckSize * kPuckSize;  // 0.0225, exactly

// The foul line. A puck resting with its centre beyond the threshold is not
// wholly past the line and is removed; a launch must start wholly behind it.
constexpr double kFoulLine = 2.5;
constexpr double kFoulThreshold = kFoulLine - kPuckRadius;  // 2.425, exactly
constexpr double kReleaseLine = kFoulLine + kPuckRadius;    // 2.575, exactly

// The lines drawn across the scoring end, and the zone edges they make for a
// puck's centre: beyond a line by less than a puck's radius still counts it.
constexpr double kNearZoneLine = 0.6;
constexpr double kFarZoneLine = 0.3;
constexpr double kOnePointEdge = kNearZoneLine - kPuckRadius;  // 0.525, exactly
constexpr double kTwoPointEdge = 0.225;  // 0.3 - 0.075 is a hair off in binary
constexpr double kThreePointEdge = kPuckRadius;

// Where the active puck is put for its throw: across the middle, this far in
// from the near end.
constexpr double kStartX = 0.5;
constexpr double kStartInset = 0.4;
// The reserve row lies this far beyond the near end; puck i sits at x (i + 1) / 9.
constexpr double kWaitingRowOffset = 0.05;
constexpr double kWaitingRowSlots = 9.0;

// A launch slower up the board than this factor times friction squared is refused.
constexpr double kLaunchFactor = -0.5;

// The animation's fixed tick (seconds) and how closely a contact is found in time.
constexpr double kAnimationTick = 0.02;
constexpr double kContactTolerance = 0.0001;

// Settings positions 0..1 map linearly onto these ranges.
struct Range {
    double min;
    double max;
};
constexpr Range kSkillRange{0.001, 0.99};
constexpr Range kBoardLengthRange{3.5, 6.0};
constexpr Range kFrictionRange{0.01, 1.99};
constexpr Range kElasticityRange{0.51, 1.0};

}  // namespace pucklane::rules
