#pragma once

#include "Types.h"

namespace pucklane {

// What a human player does on the game screen, as the views report it. This
// is the only way the views act on the match: they say what happened and the
// engine decides what it means, so no view moves a puck or starts a throw
// itself. All three are about the puck whose throw is set up.
class PlayerIntents {
  public:
    virtual ~PlayerIntents() = default;
    // A finger went down on the puck: the board stops scrolling, so the drag
    // moves the puck rather than the board.
    virtual void grabPuck() = 0;
    // The puck is dragged to p (board units, x already kept on the board).
    virtual void dragPuck(BoardPoint p) = 0;
    // The puck was let go with this velocity (board units per second); a
    // launch that does not count sets the same turn up again.
    virtual void throwPuck(BoardPoint velocity) = 0;
};

}  // namespace pucklane
