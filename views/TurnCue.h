#pragma once

#include "engine/BoardObserver.h"
#include "platform/Label.h"
#include "platform/View.h"

namespace pucklane {

// Whose turn it is, for as long as the turn waits (the note over the board
// fades; this stays): a frame in the side's colour round the side's row of
// the score panel, which carries its puck and mark, and under the panel the
// side's name, or "Computer" on the computer's turn. Shows when a turn is
// set up and goes when the puck is thrown.
class TurnCue final : public View, public BoardObserver {
  public:
    // `blueRow` and `redRow`: the score panel's rows, and where the name
    // goes, all in this view's parent's coordinates.
    TurnCue(const Rect& blueRow, const Rect& redRow, const Rect& name);

    void turnSetUp(const Board& board, PuckColor side, bool computer) override;
    void throwLaunched(const Board& board) override;

    Label* nameLabel() const { return name_; }
    bool framesBlue() const { return !isHidden() && side_ == PuckColor::Blue; }
    bool framesRed() const { return !isHidden() && side_ == PuckColor::Red; }

  protected:
    void draw(Painter& painter) const override;

  private:
    Rect blueRow_;  // in this view's coordinates
    Rect redRow_;
    PuckColor side_ = PuckColor::Blue;
    Label* name_ = nullptr;
};

}  // namespace pucklane
