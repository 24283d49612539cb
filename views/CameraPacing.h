#pragma once

#include "engine/HeadlessPacing.h"
#include "engine/Presentation.h"

namespace pucklane {

// A turn's pace after its throw on the screen: the camera settles over the
// pucks at rest (the scoring end after a round's last throw) 5 points a
// tick, the headless board's pause follows, then the camera returns to the
// throwing end 15 points a tick; the end-of-round alert goes once it is back
// and the next turn comes the tick after.
class CameraPacing final : public TurnPacing {
  public:
    // `camera` outlives the pacing; `nearEnd` is the board's length.
    CameraPacing(BoardCamera& camera, double nearEnd) : camera_(camera), nearEnd_(nearEnd) {}

    void throwAtRest(bool closesRound) override;
    Cue tick() override;

  private:
    enum class Phase { Settling, Pausing, Returning };

    BoardCamera& camera_;
    double nearEnd_;
    HeadlessPacing pause_;
    Phase phase_ = Phase::Settling;
    bool closesRound_ = false;
};

}  // namespace pucklane
