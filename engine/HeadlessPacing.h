#pragma once

#include "Presentation.h"

namespace pucklane {

// A turn's pace after its throw with no camera to wait for: one tick to
// settle, then a pause, longer after a round's last throw; the fouls go when
// kFoulRemovalTick of its ticks are left and the round's end is shown at
// kRoundTextTick; the next tick sets the next turn up. A screen keeps the
// same pause around its camera's moves (views/CameraPacing).
class HeadlessPacing final : public TurnPacing {
  public:
    static constexpr int kPauseTicks = 50;
    static constexpr int kRoundEndPauseTicks = 150;
    static constexpr int kFoulRemovalTick = 20;
    static constexpr int kRoundTextTick = 51;

    // The ticks a headless board counts from a launch to the next turn.
    static constexpr int throwTicks(int movingTicks, bool closesRound) {
        return movingTicks + 2 + (closesRound ? kRoundEndPauseTicks : kPauseTicks);
    }

    void throwAtRest(bool closesRound) override;
    Cue tick() override;

    // The pause's ticks still to come (none before it begins).
    int pauseLeft() const { return left_ < 0 ? 0 : left_; }

  private:
    bool closesRound_ = false;
    int left_ = 0;  // -1: at rest, not yet settled
};

}  // namespace pucklane
