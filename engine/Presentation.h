#pragma once

#include <cstdint>
#include <string>

#include "Types.h"

// The few presentation operations the engine calls. The views implement them;
// a view-less build supplies NullPresentation, where nothing is drawn, the
// camera is always at its target and a turn is paced by HeadlessPacing.

namespace pucklane {

class Board;
class Puck;

// A puck's view on the big board or its marker on the overview strip.
class PuckPresenter {
  public:
    virtual ~PuckPresenter() = default;
    virtual void setLocation(BoardPoint p) = 0;  // board units
    virtual void setSmall(bool small) = 0;       // true: drawn as a reserve puck
    virtual void setScore(int points) = 0;       // 0 shows nothing
};

// The big-board puck view also takes the throw gesture.
class BigPuckPresenter : public PuckPresenter {
  public:
    virtual void setUserInteractionEnabled(bool enabled) = 0;
};

// The big board view's follow camera and computer icon.
class BoardCamera {
  public:
    virtual ~BoardCamera() = default;
    virtual void setViewTarget(double y) = 0;          // board units along the board
    virtual void moveTowardsViewAbs(double step) = 0;  // points
    virtual void moveTowardsViewRel(double k) = 0;     // fraction of the distance kept
    virtual bool atViewTarget() const = 0;
    virtual void setComputer(bool shown) = 0;
};

// The scroll view that holds the big board.
class ScrollSwitch {
  public:
    virtual ~ScrollSwitch() = default;
    virtual void setScrollEnabled(bool enabled) = 0;
};

class ScorePanel {
  public:
    virtual ~ScorePanel() = default;
    virtual void setBlueScore(int blueScore, int blueTotal, int redScore, int retdTotal) = 0;
};

// How a turn goes on once its throw is at rest: the presentation paces it
// (the camera's settling and return, the pause), the board says what
// happened and on each animation tick does what it is told, counting nothing.
class TurnPacing {
  public:
    enum class Cue {
        Wait,           // nothing this tick
        Settled,        // the throw's animation is over; the pause begins
        ShowRoundEnd,   // the round's end is shown now
        RemoveFouls,    // the pucks resting in foul go now
        CloseRoundEnd,  // an end-of-round alert still showing goes now
        NextTurn,       // the turn is over: the next is set up, then as CloseRoundEnd
    };
    virtual ~TurnPacing() = default;
    // The throw is at rest (found so on this tick, before its tick()); it
    // closed its round when `closesRound`.
    virtual void throwAtRest(bool closesRound) = 0;
    // One animation tick from the rest until NextTurn: what the board does on it.
    virtual Cue tick() = 0;
};

using AlertId = std::uint64_t;  // 0 is "no alert"

// The alerts the match calls for, told what happened: their words are the
// views'. Each shows at once and returns.
class AlertPresenter {
  public:
    virtual ~AlertPresenter() = default;
    // A round closed with these scores, the match's totals now these. No
    // button: it stays until dismissed.
    virtual AlertId showRoundEnd(int blueScore, int redScore, int blueTotal, int redTotal) = 0;
    // The match won at these totals (equal totals are Blue's); only its own
    // button, to play again, closes it, so the engine keeps no hold of it.
    virtual AlertId showMatchEnd(int blueTotal, int redTotal) = 0;
    virtual void dismissAlert(AlertId id) = 0;
};

// Builds the board's views. The objects returned are owned by the view tree
// (or by the factory) and outlive the board that asked for them.
class PresentationFactory {
  public:
    virtual ~PresentationFactory() = default;

    struct BoardViews {
        BoardCamera* bigView;
        ScrollSwitch* scrollView;
        ScorePanel* scoreBoard;
        TurnPacing* pacing;
    };
    // Called once during Board construction, after the physical parameters
    // are set (the views read boardHeight): scroll view, big board, overview
    // strip and score panel, in that order, and the turn's pacing.
    virtual BoardViews createBoardViews(Board& board) = 0;

    struct PuckViews {
        BigPuckPresenter* bigView;
        PuckPresenter* smallView;
    };
    // Called once for each puck as it is created.
    virtual PuckViews createPuckViews(Puck& puck, PuckColor color) = 0;

    virtual AlertPresenter& alerts() = 0;
};

}  // namespace pucklane
