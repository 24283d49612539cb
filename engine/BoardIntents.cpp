// The board's side of the seam between the players and the match: what the
// player did, or the computer chose, turned into the engine's own operations.
#include "Board.h"
#include "ComputerPlayer.h"

namespace pucklane {

void Board::grabPuck() {
    scrollView_->setScrollEnabled(false);
}

void Board::dragPuck(BoardPoint p) {
    activePuck().setLocation(p);
}

void Board::throwPuck(BoardPoint velocity) {
    activePuck().setVelocity(velocity);
    startAnimating();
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
    choice.applyTo(match_);
    showPucks();
    updateScores();
    closeEndOfRoundAlert();
    animationTimer_ = loop_.scheduleTimer(initialPause_, false, [this] { startAnimating(); });
}

}  // namespace pucklane
