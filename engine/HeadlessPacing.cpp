#include "HeadlessPacing.h"

namespace pucklane {

// One cue a tick: the two marks must fall on different ticks.
static_assert(HeadlessPacing::kRoundTextTick != HeadlessPacing::kFoulRemovalTick);

void HeadlessPacing::throwAtRest(bool closesRound) {
    closesRound_ = closesRound;
    left_ = -1;
}

TurnPacing::Cue HeadlessPacing::tick() {
    if (left_ < 0) {
        left_ = closesRound_ ? kRoundEndPauseTicks : kPauseTicks;
        return Cue::Settled;
    }
    if (left_ == 0) {
        return Cue::NextTurn;
    }
    const int mark = left_--;
    if (closesRound_ && mark == kRoundTextTick) {
        return Cue::ShowRoundEnd;
    }
    return mark == kFoulRemovalTick ? Cue::RemoveFouls : Cue::Wait;
}

}  // namespace pucklane
