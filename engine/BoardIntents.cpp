// The board's side of the seam between the views and the match: what the
// player did, turned into the engine's own operations.
#include "Board.h"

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

}  // namespace pucklane
