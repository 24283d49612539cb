#include <gtest/gtest.h>

#include <cmath>

#include "GameScreenFixture.h"
#include "engine/BoardObserver.h"
#include "platform/InfoButton.h"
#include "views/BigPuckView.h"
#include "views/KeyboardThrow.h"

namespace pucklane::test {
namespace {

class MatchEnds final : public BoardObserver {
  public:
    void matchEnded(const Board&) override { ++ended; }
    int ended = 0;
};

// Blue, a person, plays with the keys alone against the computer.
class KeyboardPlayTest : public GameScreenFixture {
  protected:
    void SetUp() override {
        GameScreenFixture::SetUp();
        gi->setIsRedComputer(true);
        gi->setGamePoints(11);
    }
    bool bluesTurn() {
        auto* v = static_cast<BigPuckView*>(board().activePuck().bigView());
        return !board().animatingPucks() && board().whoseTurn() == PuckColor::Blue &&
               v->isUserInteractionEnabled() && app->alertCount() == 0;
    }
    // Holds Space for `seconds` and lets go.
    void hold(Key key, double seconds) {
        app->pressKey(key);
        app->advanceTime(seconds);
        app->releaseKey(key);
    }
};

TEST_F(KeyboardPlayTest, ArrowsMoveThePuckAndAHeldKeyThrowsAsFarAsTheMeterSays) {
    build();
    ASSERT_TRUE(bluesTurn());
    const float x0 = board().activePuck().getLocation().x;
    app->pressKey(Key::Left);
    app->pressKey(Key::Left, false, true);  // held, repeating
    EXPECT_FLOAT_EQ(board().activePuck().getLocation().x, x0 - 2 * KeyboardThrow::kMoveStep);
    app->pressKey(Key::Space);
    EXPECT_TRUE(screen->keyboardThrow()->isCharging());
    app->pressKey(Key::Right);  // aims, no longer moves
    EXPECT_FLOAT_EQ(board().activePuck().getLocation().x, x0 - 2 * KeyboardThrow::kMoveStep);
    EXPECT_NEAR(screen->keyboardThrow()->aim(), KeyboardThrow::kAimStep, 1e-9);
    app->advanceTime(KeyboardThrow::kFillTime * 0.5);
    EXPECT_NEAR(screen->keyboardThrow()->strength(), 0.5, 0.02);
    // Half strength from y stops halfway to 0.2 past the far end.
    const float y0 = board().activePuck().getLocation().y;
    app->releaseKey(Key::Space);
    EXPECT_TRUE(board().animatingPucks());
    EXPECT_FALSE(screen->keyboardThrow()->isCharging());
    for (int i = 0; i < 500 && board().animatingPucks() && board().activePuck().isMoving(); ++i)
        app->advanceTime(0.02);
    const BoardPoint rest = board().allPucks()[0]->getLocation();
    EXPECT_NEAR(rest.y, y0 - 0.5 * (y0 + 0.2), 0.1);
    EXPECT_GT(rest.x, x0 - 2 * KeyboardThrow::kMoveStep);  // aimed right
}

TEST_F(KeyboardPlayTest, AWholeMatchWithoutPointerOrTouch) {
    MatchEnds ends;
    build().board().addObserver(&ends);
    int throws = 0;
    // Virtual time, bounded: a match to 11 takes a few rounds.
    for (int tick = 0; tick < 200000 && ends.ended == 0; ++tick) {
        if (app->alertCount() > 0) {
            app->pressKey(Key::Enter);  // answers an alert that asks; others wait
            app->releaseKey(Key::Enter);
        }
        if (bluesTurn()) {
            // Aim for the middle of the far zones, from where the puck lies.
            const double y = board().activePuck().getLocation().y;
            const double s = (y - 0.3) / (y + 0.2);
            hold(Key::Space, s * KeyboardThrow::kFillTime);
            ++throws;
        }
        app->advanceTime(0.05);
    }
    EXPECT_EQ(ends.ended, 1);
    EXPECT_GE(throws, 4);
    board().removeObserver(&ends);
}

TEST_F(KeyboardPlayTest, TabReachesTheInfoButtonAndSpaceWorksIt) {
    build();
    app->pressKey(Key::Tab);
    EXPECT_EQ(app->focusedView(), screen->infoButton());
    app->pressKey(Key::Space);
    EXPECT_EQ(infoPresses, 1);
    EXPECT_FALSE(screen->keyboardThrow()->isCharging());
    app->pressKey(Key::Escape);  // puts the focus down: Space throws again
    EXPECT_EQ(app->focusedView(), nullptr);
    app->pressKey(Key::Space);
    EXPECT_TRUE(screen->keyboardThrow()->isCharging());
}

}  // namespace
}  // namespace pucklane::test
