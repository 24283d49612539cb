#pragma once

#include "MatchEvents.h"
#include "Types.h"

namespace pucklane {

class Board;

// Hooks into the match's progress: for the headless runner's trace, the
// presentation's sounds and feedback, saving, and tests. The board calls them
// at fixed points of its turn and round cycle and of the animation; none of
// them may change the board. Play-outs of the computer player are never
// reported. Speeds are in board units per second.
class BoardObserver {
  public:
    virtual ~BoardObserver() = default;

    // --- Turns ---
    // setupActivePuck made the active puck ready to throw: `side` throws next,
    // the computer when `computer` is set, else a person.
    virtual void turnSetUp(const Board&, PuckColor side, bool computer) {
        (void)side, (void)computer;
    }
    // startAnimating accepted the active puck's launch.
    virtual void throwLaunched(const Board&) {}
    // startAnimating refused the launch; the same turn is set up again next.
    virtual void throwRefused(const Board&, ThrowRefusal reason) { (void)reason; }
    // The throw's animation is over and the next turn is about to be set up.
    virtual void throwFinished(const Board&) {}
    // nextPuck wrote the match as it now stands into the game record: the
    // moment to save it.
    virtual void matchRecorded(const Board&) {}

    // --- The animation ---
    // One moving tick has been simulated: `moving` pucks still slide, the
    // fastest at `maxSpeed`.
    virtual void pucksMoving(const Board&, int moving, double maxSpeed) {
        (void)moving, (void)maxSpeed;
    }
    // Pucks a and b (indices in allPucks, a < b) touched, closing at
    // `approachSpeed` along the line of their centres.
    virtual void pucksCollided(const Board&, int a, int b, double approachSpeed) {
        (void)a, (void)b, (void)approachSpeed;
    }
    // A bumper turned puck `puck` back, which was heading out at `normalSpeed`.
    virtual void bumperBounced(const Board&, int puck, BoardEdge edge, double normalSpeed) {
        (void)puck, (void)edge, (void)normalSpeed;
    }
    // Without bumpers, puck `puck` slid off the board across `edge` at `where`
    // and is out of play.
    virtual void puckLeftBoard(const Board&, int puck, BoardEdge edge, BoardPoint where) {
        (void)puck, (void)edge, (void)where;
    }
    // Puck `puck` rested at `where`, not wholly beyond the foul line, and was
    // removed as a foul.
    virtual void foulRemoved(const Board&, int puck, BoardPoint where) { (void)puck, (void)where; }

    // --- Rounds and matches ---
    // A round was closed: the board's totals already include the round's
    // scores, given here. nextBlueStarts: who opens the next round.
    virtual void roundEnded(const Board&, int blueScore, int redScore, bool nextBlueStarts) {
        (void)blueScore, (void)redScore, (void)nextBlueStarts;
    }
    // The round just closed ended the match (before the totals are reset).
    virtual void matchEnded(const Board&) {}
};

}  // namespace pucklane
