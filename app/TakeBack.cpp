#include "app/TakeBack.h"

namespace pucklane {

void TakeBack::turnRecorded(const GameInfo& gi, bool personsTurn) {
    // A screen rebuilt on the same turn records it again.
    if (!personsTurn || (!turns_.empty() && turns_.back().sameMatchAs(gi))) return;
    if (turns_.size() == kDepth) turns_.erase(turns_.begin());
    turns_.push_back(gi);
}

int TakeBack::target(const GameInfo& gi, bool throwUnderWay) const {
    const int last = static_cast<int>(turns_.size()) - 1;
    if (last < 0) return -1;
    // Waiting on the last turn recorded: its throw is not made yet, so the
    // throw to take back is the one before it.
    if (!throwUnderWay && turns_.back().sameMatchAs(gi)) return last - 1;
    return last;
}

bool TakeBack::canTakeBack(const GameInfo& gi, bool throwUnderWay) const {
    return target(gi, throwUnderWay) >= 0;
}

bool TakeBack::takeBack(GameInfo& gi, bool throwUnderWay) {
    const int to = target(gi, throwUnderWay);
    if (to < 0) return false;
    // The player's record of matches won and lost is never taken back.
    const MatchResults results = gi.results();
    gi.copyMatchFrom(turns_[static_cast<std::size_t>(to)]);
    gi.results() = results;
    turns_.resize(static_cast<std::size_t>(to) + 1);  // that turn is the one waiting now
    return true;
}

}  // namespace pucklane
