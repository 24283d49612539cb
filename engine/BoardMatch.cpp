// The board's side of its match: the match's operations, with the views
// told where the pucks now are and the match's events passed to the
// observers.
#include <algorithm>

#include "Board.h"

namespace pucklane {

void Board::showPucks() {
    for (Puck* puck : allPuckPtrs_) {
        puck->show();
    }
}

void Board::advanceTime(double dt) {
    match_.advanceTime(dt);
    showPucks();
}

// Observers hear of contacts while the match is still advancing; the views are told once, after
// the last contact.
void Board::advanceWithContacts(double dt) {
    match_.advanceWithContacts(dt, events());
    showPucks();
}

void Board::collidePuck(Puck& a, Puck& withPuck) {
    // Finds a puck by its address. One that is not in allPuckPtrs_ would give the list's size, one
    // past the last index, so both pucks must belong to this board.
    const auto indexOf = [this](const Puck& p) {
        return static_cast<int>(std::find(allPuckPtrs_.begin(), allPuckPtrs_.end(), &p) -
                                allPuckPtrs_.begin());
    };
    match_.collidePucks(indexOf(a), indexOf(withPuck));
}

void Board::updateScores() {
    match_.updateScores();
    for (std::size_t i = 0; i < allPuckPtrs_.size(); ++i) {
        Puck& puck = *allPuckPtrs_[i];
        // A puck out of play is passed over and keeps the score it was last given. The match
        // numbers its pucks in allPuckPtrs_ order, so one index serves both.
        if (puck.status() == PuckStatus::InPlay) {
            puck.setScore(match_.points(static_cast<int>(i)));
        }
    }
}

void Board::killFoulPucks() {
    match_.killFoulPucks(events());
    showPucks();
}

// The relay adds the board to what the match reports and passes it on; events() hands it to the
// match only while somebody observes.
void Board::EventRelay::pucksCollided(int a, int b, double approachSpeed) {
    board_.notify([&](BoardObserver& o) { o.pucksCollided(board_, a, b, approachSpeed); });
}

void Board::EventRelay::bumperBounced(int puck, BoardEdge edge, double normalSpeed) {
    board_.notify([&](BoardObserver& o) { o.bumperBounced(board_, puck, edge, normalSpeed); });
}

void Board::EventRelay::puckLeftBoard(int puck, BoardEdge edge, BoardPoint where) {
    board_.notify([&](BoardObserver& o) { o.puckLeftBoard(board_, puck, edge, where); });
}

void Board::EventRelay::foulRemoved(int puck, BoardPoint where) {
    board_.notify([&](BoardObserver& o) { o.foulRemoved(board_, puck, where); });
}

}  // namespace pucklane
