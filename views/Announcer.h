#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/BoardObserver.h"

namespace pucklane {

// What a screen reader is told of the match, in words: whose turn it is,
// why a throw didn't count, where each thrown puck stopped with the round's
// score as it then stands, each round's score with the totals, and the end
// of the match. Each sentence goes to `say` (the page's live region, the
// desktop's speech) as it happens.
class Announcer final : public BoardObserver {
  public:
    explicit Announcer(std::function<void(const std::string&)> say);

    // Everything said so far, oldest first (for tests).
    const std::vector<std::string>& said() const { return said_; }
    // The last sentence, or empty.
    std::string last() const { return said_.empty() ? std::string() : said_.back(); }
    // The last sentence again (a key asks for it).
    void repeatLast();
    // The totals and the round's score as they stand.
    void sayScore(const Board& board);

    void turnSetUp(const Board& board, PuckColor side, bool computer) override;
    void throwRefused(const Board& board, ThrowRefusal reason) override;
    void throwLaunched(const Board& board) override;
    void foulRemoved(const Board& board, int puck, BoardPoint where) override;
    void puckLeftBoard(const Board& board, int puck, BoardEdge edge, BoardPoint where) override;
    void throwFinished(const Board& board) override;
    void roundEnded(const Board& board, int blueScore, int redScore, bool nextBlueStarts) override;
    void matchEnded(const Board& board) override;

  private:
    enum class Fate { Rested, Short, Off };
    void say(const std::string& text);

    std::function<void(const std::string&)> say_;
    std::vector<std::string> said_;
    int lastTurn_ = -1;
    int thrown_ = -1;  // the puck of the throw under way, in allPucks order
    Fate fate_ = Fate::Rested;
    std::string others_;  // what became of other pucks in the throw
};

}  // namespace pucklane
