#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/HeadlessPacing.h"
#include "views/CameraPacing.h"

namespace pucklane::test {
namespace {

using Cue = TurnPacing::Cue;

// A camera 100 points to the board unit that steps straight at its target.
struct StepCamera final : BoardCamera {
    double at = 0.0, target = 0.0;
    std::vector<double> targets;  // board units, each change
    void setViewTarget(double y) override {
        if (targets.empty() || targets.back() != y) targets.push_back(y);
        target = y * 100.0;
    }
    void moveTowardsViewAbs(double step) override {
        at = target < at ? std::fmax(target, at - step) : std::fmin(target, at + step);
    }
    void moveTowardsViewRel(double) override {}
    bool atViewTarget() const override { return std::fabs(at - target) < 1.0; }
    void setComputer(bool) override {}
};

// The tick (counted from 1, the first after the rest) each cue came on;
// 0 when it never did.
struct CueTicks {
    int settled = 0, roundEnd = 0, fouls = 0, close = 0, next = 0;
};

CueTicks runTurn(TurnPacing& pacing, bool closesRound) {
    CueTicks seen;
    pacing.throwAtRest(closesRound);
    for (int tick = 1; tick <= 1000 && seen.next == 0; ++tick) {
        int* slot = nullptr;
        switch (pacing.tick()) {
            case Cue::Wait:
                break;
            case Cue::Settled:
                slot = &seen.settled;
                break;
            case Cue::ShowRoundEnd:
                slot = &seen.roundEnd;
                break;
            case Cue::RemoveFouls:
                slot = &seen.fouls;
                break;
            case Cue::CloseRoundEnd:
                slot = &seen.close;
                break;
            case Cue::NextTurn:
                slot = &seen.next;
                break;
        }
        if (slot != nullptr) {
            EXPECT_EQ(*slot, 0) << "a cue came twice, at " << tick;
            *slot = tick;
        }
    }
    return seen;
}

// Headless: one tick to settle, the pause (fouls with 20 of it left, the
// round's end with 51 left), the next turn on the tick after; the replay's
// count is the same. On the screen the camera settles over the pucks (the
// scoring end after a round's last throw) and comes back to the throwing
// end around the same pause; the alert goes as it arrives, or with the next
// turn when it never had to move.
TEST(CameraPacingTest, TheTurnWaitsForTheCameraAroundTheHeadlessPause) {
    const struct {
        bool screen, closesRound;
        double from, nearEnd;  // the camera's place at rest (points), the board's length
        CueTicks want;
        std::vector<double> targets;
    } cases[] = {
        {false, false, 0, 6, {1, 0, 32, 0, 52}, {}},
        {false, true, 0, 6, {1, 101, 132, 0, 152}, {}},
        {true, false, 100, 6, {1, 0, 32, 85, 86}, {6}},
        {true, true, 100, 6, {20, 120, 151, 210, 211}, {0, 6}},
        {true, true, 0, 0, {1, 101, 132, 0, 152}, {0}},  // nowhere to move
    };
    for (const auto& c : cases) {
        StepCamera camera;
        camera.at = camera.target = c.from;
        HeadlessPacing headless;
        CameraPacing onScreen(camera, c.nearEnd);
        TurnPacing& pacing = c.screen ? static_cast<TurnPacing&>(onScreen) : headless;
        // Twice: a turn leaves nothing behind for the next.
        for (int turn = 0; turn < 2; ++turn) {
            camera.at = camera.target = c.from;
            camera.targets.clear();
            const CueTicks got = runTurn(pacing, c.closesRound);
            SCOPED_TRACE(testing::Message() << c.screen << c.closesRound << " turn " << turn);
            EXPECT_EQ(got.settled, c.want.settled);
            EXPECT_EQ(got.roundEnd, c.want.roundEnd);
            EXPECT_EQ(got.fouls, c.want.fouls);
            EXPECT_EQ(got.close, c.want.close);
            EXPECT_EQ(got.next, c.want.next);
            if (c.screen) {
                EXPECT_EQ(camera.targets, c.targets);
            } else {
                EXPECT_EQ(got.next, HeadlessPacing::throwTicks(0, c.closesRound));
            }
        }
    }
}

}  // namespace
}  // namespace pucklane::test
