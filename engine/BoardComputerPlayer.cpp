#include "Board.h"
#include "ComputerPlayer.h"
#include "Playout.h"
#include "PointMath.h"

namespace pucklane {

// The computer's turn: ComputerPlayer chooses, the board throws.

double Board::evaluateThrow(BoardRect thr, PuckColor forColor) const {
    return Playout(match_).evaluateThrow(thr, forColor);
}

void Board::playAI() {
    activePuck().setStatus(PuckStatus::InPlay);
    if (!aiChampion_) {
        throwChosen(ComputerPlayer::choose(match_, random_, aiDifficulty_));
        return;
    }
    search_ = std::make_unique<ComputerPlayer>(match_, random_, ComputerPlayer::kStrongestSkill,
                                               true, opponentSkill_);
    searchOn();
}

void Board::searchOn() {
    if (!search_->step(kSearchSlice)) {
        animationTimer_ = loop_.scheduleTimer(0.0, false, [this] { searchOn(); });
        return;
    }
    const ComputerPlayer::Choice choice = search_->finish();
    search_.reset();
    throwChosen(choice);
}

void Board::throwChosen(const ComputerPlayer::Choice& choice) {
    Puck& thrown = activePuck();

    // Pucks the search struck start their rest anew where they lie, as they
    // always have: it keeps every seeded match the same to the bit.
    for (int i = 0; i < Playout::kPucks; ++i) {
        if ((choice.struck & (1u << i)) != 0) {
            allPuckPtrs_[static_cast<std::size_t>(i)]->setVelocity(BoardPoint{0.0f, 0.0f});
        }
    }
    thrown.setLocation(choice.thr.origin);
    thrown.setVelocity(pointFromSize(choice.thr.size));
    updateScores();
    if (alert_ != 0) {
        views_.alerts().dismissAlert(alert_);
        alert_ = 0;
    }
    animationTimer_ = loop_.scheduleTimer(initialPause_, false, [this] { startAnimating(); });
}

}  // namespace pucklane
