#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/BoardObserver.h"

namespace pucklane {

// What a screen reader is told of the match, in words: whose turn it is,
// why a throw didn't count, a foul or a puck off the board, each round's
// score with the totals, and the end of the match. Each sentence goes to
// `say` (the page's live region) as it happens.
class Announcer final : public BoardObserver {
  public:
    explicit Announcer(std::function<void(const std::string&)> say);

    // Everything said so far, oldest first (for tests).
    const std::vector<std::string>& said() const { return said_; }

    void turnSetUp(const Board& board, PuckColor side, bool computer) override;
    void throwRefused(const Board& board, ThrowRefusal reason) override;
    void foulRemoved(const Board& board, int puck, BoardPoint where) override;
    void puckLeftBoard(const Board& board, int puck, BoardEdge edge, BoardPoint where) override;
    void roundEnded(const Board& board, int blueScore, int redScore, bool nextBlueStarts) override;
    void matchEnded(const Board& board) override;

  private:
    void say(const std::string& text);

    std::function<void(const std::string&)> say_;
    std::vector<std::string> said_;
    int lastTurn_ = -1;
};

}  // namespace pucklane
