#include <gtest/gtest.h>

#include <cmath>

#include "BoardTestAccess.h"
#include "EngineFixture.h"
#include "engine/PointMath.h"

namespace pucklane::test {
namespace {

using AnimationTest = EngineFixture;

TEST_F(AnimationTest, LaunchChecks) {
    struct Case {
        float y, vy;
        bool accepted;
    } cases[] = {
        {5.6f, -0.4f, false},                       // slower than 0.5 * friction^2 at friction 1
        {5.6f, -0.6f, true},  {5.6f, 0.3f, false},  // backward
        {2.5f, -3.0f, false},                       // released across the foul line
        {2.58f, -3.0f, true},
    };
    for (const Case& c : cases) {
        build();
        puck(0).setLocation({0.5f, c.y});
        puck(0).setVelocity({0.0f, c.vy});
        board->startAnimating();
        EXPECT_EQ(board->animatingPucks(), c.accepted) << c.y << " " << c.vy;
        if (!c.accepted) {
            // The same turn is set up again, puck back on the start position.
            EXPECT_EQ(board->match().puckNum(), 0);
            EXPECT_EQ(puck(0).getLocation(), (BoardPoint{0.5f, 5.6f}));
            EXPECT_TRUE(views.big(0).interaction);
        }
        if (board->animationTimer() != 0) loop.invalidateTimer(board->animationTimer());
    }
}

TEST_F(AnimationTest, ContactIsResolvedJustBeforeItHappens) {
    build();
    clearBoard();
    place(0, 0.5f, 1.0f, {0, -2});
    place(1, 0.5f, 0.8f);
    BoardTestAccess::advanceWithContacts(*board,
                                         0.04);  // the gap of 0.05 closes after about 0.025 s
    ASSERT_TRUE(puck(1).isMoving());
    // Both motions restarted where the pucks stood at the contact: at most
    // 0.0001 s (0.0002 units at this speed) before they would touch.
    const double d = distanceFromPoint(puck(0).initPos(), puck(1).initPos());
    EXPECT_GE(d, 0.15);
    EXPECT_LE(d, 0.1503);
    EXPECT_EQ(puck(1).initPos(), (BoardPoint{0.5f, 0.8f}));
    // And the rest of the tick was simulated after the contact.
    EXPECT_GT(puck(1).totalTime(), 0.01);
    EXPECT_LT(puck(1).getVelocity().y, puck(0).getVelocity().y);
}

TEST_F(AnimationTest, EdgesWithAndWithoutBumpers) {
    for (bool bumpers : {false, true}) {
        gi->setBumpers(bumpers);
        build();
        puck(0).setVelocity({3.0f, -3.0f});  // hard toward the right edge
        board->startAnimating();
        ASSERT_TRUE(board->animatingPucks());
        bool crossed = false;
        for (int tick = 0; tick < 200 && !crossed; ++tick) {
            ASSERT_TRUE(loop.step());
            if (!bumpers && puck(0).status() == PuckStatus::Removed) {
                crossed = true;
            } else if (bumpers && puck(0).getLocation().x > 1.0f) {
                crossed = true;
                EXPECT_LT(puck(0).getVelocity().x, 0.0f);  // turned back
                EXPECT_EQ(puck(0).status(), PuckStatus::InPlay);
            } else {
                EXPECT_LE(puck(0).getLocation().x, 1.0f);
            }
        }
        EXPECT_TRUE(crossed);
        loop.invalidateTimer(board->animationTimer());
    }
}

TEST_F(AnimationTest, ThrowCycleAndEndOfRoundAlert) {
    gi->setCurrentPuck(6);  // resume at the eighth throw
    gi->setBlueStarts(false);
    for (int i = 0; i < 8; ++i) gi->setPuckX(i, -1.0);
    gi->setPuckX(0, 0.5);  // Blue's puck 0 was thrown and rests in the 3 zone
    gi->setPuckY(0, 0.1);
    build();
    ASSERT_EQ(board->match().puckNum(), 7);
    ASSERT_EQ(board->match().activePuckIndex(), 3);
    puck(3).setVelocity({0.0f, -2.0f});  // stops short of the foul line: a foul
    board->startAnimating();
    ASSERT_TRUE(board->animatingPucks());
    runUntil([&] { return !board->animatingPucks(); });
    EXPECT_EQ(views.pacing.pauseLeft(), 150);
    EXPECT_EQ(views.alertList.showing(), 0);
    runUntil([&] { return views.pacing.pauseLeft() == 50; });
    ASSERT_EQ(views.alertList.all.size(), 1u);
    EXPECT_EQ(views.alertList.all[0].title, "End of Round");
    EXPECT_EQ(views.alertList.all[0].message, "3 0 3 0");  // the round's scores, the totals
    EXPECT_EQ(views.alertList.all[0].button, "");
    runUntil([&] { return board->match().puckNum() == 0; });
    EXPECT_EQ(views.alertList.showing(), 0);  // dismissed with the camera back
    EXPECT_EQ(board->match().blueTotal(), 3);
    EXPECT_TRUE(board->match().blueStarts());
    EXPECT_EQ(board->animationTimer(), 0u);  // a human's turn waits for the gesture
}

TEST_F(AnimationTest, OrdinaryThrowShowsNoAlertAndRemovesFouls) {
    build();
    puck(0).setVelocity({0.0f, -1.5f});  // comes to rest short of the foul line
    board->startAnimating();
    runUntil([&] { return board->match().puckNum() == 1; });
    EXPECT_TRUE(views.alertList.all.empty());
    EXPECT_EQ(puck(0).status(), PuckStatus::Removed);  // a foul
    EXPECT_EQ(gi->getPuckX(0), -1.0);
}

}  // namespace
}  // namespace pucklane::test
