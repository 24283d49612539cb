#include <gtest/gtest.h>

#include <cmath>

#include "BoardTestAccess.h"
#include "GameScreenFixture.h"
#include "platform/ScrollView.h"

namespace pucklane::test {
namespace {

// Blue (human) is to throw puck 0 from the start position (0.5, 5.6).
class GestureTest : public GameScreenFixture {
  protected:
    void SetUp() override {
        GameScreenFixture::SetUp();
        build();
        start = onScreen({0.5f, 5.6f});
        t0 = app->now();
    }
    // Event times run with the virtual clock, as on a device.
    void at(double t) { app->advanceTime(t - app->now()); }
    BoardPoint velocity() { return puck(0).getVelocity(); }

    Point start;
    double t0 = 0;
};

TEST_F(GestureTest, OneMoveGivesDisplacementOverTime) {
    const Point m{start.x, start.y - 47.0f};  // 0.2 board units toward the far end
    app->touchDown(start, t0);
    EXPECT_FALSE(screen->scrollView()->isScrollEnabled());
    at(t0 + 0.05);
    app->touchMove(m, t0 + 0.05);
    app->touchUp(m, t0 + 0.05);
    // (m - g) / (t1 - t0): 0.2 units in 0.05 s.
    EXPECT_NEAR(velocity().x, 0.0, 1e-4);
    EXPECT_NEAR(velocity().y, -4.0, 1e-3);
    EXPECT_TRUE(board().animatingPucks());
    EXPECT_FALSE(puck(0).bigView() == nullptr);
}

TEST_F(GestureTest, SteadyDragGivesItsVelocity) {
    app->touchDown(start, t0);
    const int moves = 9;
    for (int i = 1; i <= moves; ++i) {
        at(t0 + 0.01 * i);
        app->touchMove({start.x + 2.35f * float(i), start.y - 4.7f * float(i)}, t0 + 0.01 * i);
    }
    app->touchUp({start.x + 2.35f * moves, start.y - 4.7f * moves}, t0 + 0.01 * moves);
    // 0.01 units across and 0.02 along per 0.01 s.
    EXPECT_NEAR(velocity().x, 1.0, 0.02);
    EXPECT_NEAR(velocity().y, -2.0, 0.02);
}

TEST_F(GestureTest, DragIsKeptOnTheBoardSideways) {
    app->touchDown(start, t0);
    at(t0 + 0.05);
    app->touchMove({start.x + 400.0f, start.y - 10.0f}, t0 + 0.05);
    EXPECT_EQ(puck(0).getLocation().x, 1.0f);
    at(t0 + 0.1);
    app->touchMove({start.x - 400.0f, start.y - 20.0f}, t0 + 0.1);
    EXPECT_EQ(puck(0).getLocation().x, 0.0f);
}

TEST_F(GestureTest, ReleaseWithoutMovingIsRefusedAndCanBeRetried) {
    app->touchDown(start, t0);
    at(t0 + 0.2);
    app->touchUp(start, t0 + 0.2);
    EXPECT_FALSE(board().animatingPucks());
    EXPECT_EQ(board().match().puckNum(), 0);
    EXPECT_EQ(puck(0).getLocation(), (BoardPoint{0.5f, 5.6f}));
    // The same puck takes touches again and a real throw goes.
    app->touchDown(start, t0 + 0.3);
    at(t0 + 0.35);
    app->touchMove({start.x, start.y - 47.0f}, t0 + 0.35);
    app->touchUp({start.x, start.y - 47.0f}, t0 + 0.35);
    EXPECT_TRUE(board().animatingPucks());
}

TEST_F(GestureTest, ClocksThatJumpGiveNoThrow) {
    // The event clock runs ahead of the current time: no positive elapsed
    // time, so no velocity (and never an infinite or NaN one).
    app->touchDown(start, t0);
    app->touchMove({start.x, start.y - 47.0f}, t0 + 5.0);
    app->touchUp({start.x, start.y - 47.0f}, t0 + 5.0);
    EXPECT_EQ(velocity(), (BoardPoint{0, 0}));
    EXPECT_FALSE(board().animatingPucks());
}

TEST_F(GestureTest, ThrownPuckSlidesAndTheCameraFollows) {
    const float before = screen->scrollView()->contentOffset().y;
    app->touchDown(start, t0);
    for (int i = 1; i <= 6; ++i) {
        at(t0 + 0.02 * i);
        app->touchMove({start.x, start.y - 15.0f * float(i)}, t0 + 0.02 * i);
    }
    app->touchUp({start.x, start.y - 90.0f}, t0 + 0.12);
    ASSERT_TRUE(board().animatingPucks());
    at(app->now() + 1.0);
    EXPECT_LT(puck(0).getLocation().y, 5.0f);
    EXPECT_LT(screen->scrollView()->contentOffset().y, before);  // scrolled toward the far end
}

}  // namespace
}  // namespace pucklane::test
