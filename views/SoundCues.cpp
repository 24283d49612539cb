#include "SoundCues.h"

#include <algorithm>

#include "engine/Board.h"
#include "record/GameInfo.h"

namespace pucklane {

namespace {

// A contact or bounce at this speed (board units a second, along the line
// of centres) is as loud as a sound goes; slower ones are quieter, but never
// quite inaudible.
constexpr double kLoudSpeed = 2.5;
constexpr double kQuietest = 0.08;
// The slide sound lasts 0.3 s; started again this often it never gaps.
constexpr double kSlideEvery = 0.25;
constexpr double kSlideLoudSpeed = 4.0;
constexpr double kSlideVolume = 0.6;

float loudness(double speed) {
    return static_cast<float>(std::clamp(speed / kLoudSpeed, kQuietest, 1.0));
}

}  // namespace

bool SoundCues::on() const {
    return gi_->soundOn();
}

void SoundCues::pucksMoving(const Board& board, int moving, double maxSpeed) {
    if (!on() || moving == 0) {
        return;
    }
    const double now = board.lastAnimationTime();
    if (lastSlide_ >= 0.0 && now - lastSlide_ < kSlideEvery) {
        return;
    }
    lastSlide_ = now;
    const double v = std::clamp(maxSpeed / kSlideLoudSpeed, 0.0, 1.0) * kSlideVolume;
    sink_->play(Cue::Slide, static_cast<float>(v));
}

void SoundCues::pucksCollided(const Board&, int, int, double approachSpeed) {
    const float volume = loudness(approachSpeed);
    if (on()) {
        sink_->play(Cue::Knock, volume);
    }
    // The buzz has a switch of its own, apart from the sound.
    if (gi_->vibration()) {
        sink_->vibrate(10 + static_cast<int>(volume * 30.0f));
    }
}

void SoundCues::bumperBounced(const Board&, int, BoardEdge, double normalSpeed) {
    if (on()) {
        sink_->play(Cue::Bump, loudness(normalSpeed));
    }
}

void SoundCues::puckLeftBoard(const Board&, int, BoardEdge, BoardPoint) {
    if (on()) {
        sink_->play(Cue::Drop, 0.8f);
    }
}

void SoundCues::roundEnded(const Board& board, int, int, bool) {
    if (!on()) {
        return;
    }
    // The totals already include the round: the match ends when one reaches
    // the target.
    const bool matchOver =
        std::max(board.match().blueTotal(), board.match().redTotal()) >= board.match().gamePoints();
    sink_->play(matchOver ? Cue::MatchChime : Cue::RoundChime, 0.8f);
}

}  // namespace pucklane
