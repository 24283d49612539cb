#pragma once

namespace pucklane {

class Board;

// Hooks into the match's progress, for the headless runner's trace and for
// tests. The board calls them at fixed points of its turn and round cycle;
// none of them may change the board.
class BoardObserver {
  public:
    virtual ~BoardObserver() = default;
    // startAnimating accepted the active puck's launch.
    virtual void throwLaunched(const Board&) {}
    // startAnimating refused the launch; the same turn is set up again next.
    virtual void throwRefused(const Board&) {}
    // The throw's animation is over and the next turn is about to be set up.
    virtual void throwFinished(const Board&) {}
    // A round was closed: the board's totals already include the round's
    // scores, given here. nextBlueStarts: who opens the next round.
    virtual void roundEnded(const Board&, int blueScore, int redScore, bool nextBlueStarts) {
        (void)blueScore, (void)redScore, (void)nextBlueStarts;
    }
    // The round just closed ended the match (before the totals are reset).
    virtual void matchEnded(const Board&) {}
};

}  // namespace pucklane
