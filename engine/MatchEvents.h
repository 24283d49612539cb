#pragma once

#include "Types.h"

namespace pucklane {

// Why a launch was refused.
enum class ThrowRefusal {
    TooSlow,         // not moving up the board fast enough to be a throw
    AcrossFoulLine,  // released not wholly behind the foul line
};

// An edge of the board. x runs from Left (0) to Right (1); y from Far (0, the
// scoring end) to Near (boardHeight, the throwing end).
enum class BoardEdge { Left, Right, Far, Near };

// What happens to the pucks while a match runs a throw, told as it happens
// to whoever asked (the board passes its observers on). Puck indices are
// those of the match's eight pucks; speeds in board units per second.
class MatchEvents {
  public:
    virtual ~MatchEvents() = default;
    // Pucks a < b touched, closing at `approachSpeed` along their centres.
    virtual void pucksCollided(int a, int b, double approachSpeed) = 0;
    // A bumper turned puck `puck` back, which was heading out at `normalSpeed`.
    virtual void bumperBounced(int puck, BoardEdge edge, double normalSpeed) = 0;
    // Without bumpers, puck `puck` slid off across `edge` at `where`.
    virtual void puckLeftBoard(int puck, BoardEdge edge, BoardPoint where) = 0;
    // Puck `puck` rested at `where`, not wholly past the foul line: removed.
    virtual void foulRemoved(int puck, BoardPoint where) = 0;
};

}  // namespace pucklane
