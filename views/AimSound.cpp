#include "AimSound.h"

#include <algorithm>
#include <cmath>

#include "engine/Board.h"
#include "engine/Scoring.h"
#include "record/PlayControls.h"

namespace pucklane {

namespace {

constexpr double kLowest = 220.0;  // Hz at no strength
constexpr double kToneSeconds = 0.09;
constexpr double kPip = 0.07;
constexpr float kVolume = 0.5f;

}  // namespace

Tone AimSound::toneFor(double strength) {
    return Tone{kLowest * std::pow(2.0, 2.0 * std::clamp(strength, 0.0, 1.0)), kToneSeconds};
}

float AimSound::panFor(double aim, double maxAim) {
    return maxAim > 0.0 ? static_cast<float>(std::clamp(aim / maxAim, -1.0, 1.0)) : 0.0f;
}

std::vector<Tone> AimSound::tonesFor(Rest rest) {
    switch (rest) {
        case Rest::Short:
            return {{196.0, 0.09}, {147.0, 0.14}};
        case Rest::Off:
            return {{110.0, 0.2}};
        default:
            break;
    }
    // A pip a point, each a step higher, with a breath between.
    std::vector<Tone> pips;
    const int points = static_cast<int>(rest) + 1;
    for (int i = 0; i < points; ++i) {
        if (i > 0) pips.push_back({0.0, 0.05});
        pips.push_back({523.25 * std::pow(2.0, i / 4.0), kPip});
    }
    return pips;
}

void AimSound::aimChanged(double strength, double aim, double maxAim) {
    if (!controls_->aimBySound()) return;
    sink_->playTones({toneFor(strength)}, panFor(aim, maxAim), kVolume);
}

void AimSound::throwLaunched(const Board& board) {
    thrown_ = board.match().activePuckIndex();
    off_ = false;
    short_ = false;
}

void AimSound::puckLeftBoard(const Board&, int puck, BoardEdge, BoardPoint) {
    off_ = off_ || puck == thrown_;
}

void AimSound::foulRemoved(const Board&, int puck, BoardPoint) {
    short_ = short_ || puck == thrown_;
}

void AimSound::throwFinished(const Board& board) {
    const int puck = thrown_;
    thrown_ = -1;
    if (!controls_->aimBySound() || puck < 0) return;
    Rest rest = Rest::Off;
    if (short_) {
        rest = Rest::Short;
    } else if (!off_) {
        const double y = static_cast<double>(board.match().puck(puck).location().y);
        if (y > rules::kFoulThreshold) {
            rest = Rest::Short;
        } else {
            rest = static_cast<Rest>(zonePoints(y) - 1);
        }
    }
    // Where it lies across the board, as the aim's tone was.
    const float x = board.match().puck(puck).location().x;
    const float pan = off_ ? 0.0f : std::clamp(x * 2.0f - 1.0f, -1.0f, 1.0f);
    sink_->playTones(tonesFor(rest), pan, kVolume);
}

}  // namespace pucklane
