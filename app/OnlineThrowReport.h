#pragma once

#include <string>

#include "engine/Match.h"
#include "engine/TickStates.h"

namespace pucklane {

class Board;

// What the page tells its tests of each online throw (the browser's build
// only; elsewhere nothing): the rest state the board worked out at the
// launch, the one it came to, its places at the first ticks its frames
// reached, and the rest state the server sent for that turn.
class OnlineThrowReport {
  public:
    static constexpr int kTicks = 60;

    // Watches the board's frames.
    BoardObserver& frames() { return frames_; }
    // A throw was launched on the board at `turn` ("match.round.throw").
    void launched(const Board& board, const std::string& turn, bool own);
    void finished(const Board& board);
    void serverRest(const std::string& turn, const Match::RestState& rest) const;

    static std::string json(const Match::RestState& rest);

  private:
    TickStates frames_{kTicks};
    std::string turn_;
    bool own_ = false;
    std::string predicted_;
};

}  // namespace pucklane
