// The board's side of a throw in exact ticks: the match ticked on as the
// clock says, the pucks shown between ticks.
#include "Board.h"

namespace pucklane {

void Board::playExactFrame() {
    lastAnimationTime_ = loop_.now();
    exact_->advance(match_, lastAnimationTime_ - launchClock_, events());
    for (std::size_t i = 0; i < pucks_.size(); ++i) {
        pucks_[i]->showAt(exact_->shownAt(static_cast<int>(i)));
    }
}

}  // namespace pucklane
