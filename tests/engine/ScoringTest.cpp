#include <gtest/gtest.h>

#include "BoardTestAccess.h"
#include "EngineFixture.h"

namespace pucklane::test {
namespace {

class ScoringTest : public EngineFixture {
  protected:
    void SetUp() override {
        EngineFixture::SetUp();
        build();
        // Clearing comes last, after build(), so that only pucks a test places can score or
        // collide.
        clearBoard();
    }
};

TEST_F(ScoringTest, OnlyTheLeaderScoresPucksAheadOfTheTrailingFront) {
    place(0, 0.5f, 0.3f);  // Blue's front
    place(7, 0.2f, 0.1f);
    place(6, 0.4f, 0.25f);
    place(5, 0.6f, 0.6f);  // behind Blue's front: does not count
    board->updateScores();
    EXPECT_EQ(board->match().redScore(), 5);
    EXPECT_EQ(board->match().blueScore(), 0);
    EXPECT_EQ(views.big(7).score, 3);
    EXPECT_EQ(views.big(6).score, 2);
    EXPECT_EQ(views.big(5).score, 0);
    EXPECT_EQ(views.big(0).score, 0);

    board->updateScores();  // no memory between calls
    EXPECT_EQ(board->match().redScore(), 5);
    EXPECT_EQ(views.big(7).score, 3);
}

TEST_F(ScoringTest, Zones) {
    struct Case {
        float y;
        int points;
    } cases[] = {// Thresholds are compared in double: 0.075f lies just above 0.075,
                 // 0.225f, 0.525f and 2.425f just below their thresholds.
                 {-0.2f, 4},  {0.0f, 4}, {0.07f, 4}, {0.075f, 3}, {0.225f, 3}, {0.3f, 2},
                 {0.525f, 2}, {0.6f, 1}, {2.4f, 1},  {2.425f, 1}, {2.43f, 0},  {2.5f, 0}};
    for (const Case& c : cases) {
        clearBoard();
        place(1, 0.5f, c.y);
        board->updateScores();
        EXPECT_EQ(board->match().blueScore(), c.points) << c.y;
        EXPECT_EQ(board->match().redScore(), 0);
    }
}

TEST_F(ScoringTest, TiesAndEmptyBoardGoToRed) {
    place(0, 0.3f, 0.5f);
    place(4, 0.7f, 0.5f);
    board->updateScores();
    EXPECT_EQ(board->match().redScore(), 2);
    EXPECT_EQ(board->match().blueScore(), 0);

    clearBoard();
    board->updateScores();
    EXPECT_EQ(board->match().redScore(), 0);
    EXPECT_EQ(board->match().blueScore(), 0);
}

TEST_F(ScoringTest, FoulsAreRemovedAndOthersKept) {
    place(0, 0.5f, 2.5f);
    place(1, 0.3f, 2.4f);
    puck(2).setStatus(PuckStatus::Waiting);
    puck(2).setLocation({0.3f, 6.05f});
    board->updateScores();
    EXPECT_EQ(views.big(0).score, 0);
    EXPECT_EQ(board->match().blueScore(), 1);
    BoardTestAccess::killFoulPucks(*board);
    EXPECT_EQ(puck(0).status(), PuckStatus::Removed);
    EXPECT_EQ(puck(1).status(), PuckStatus::InPlay);
    EXPECT_EQ(puck(2).status(), PuckStatus::Waiting);
}

TEST_F(ScoringTest, ContactTest) {
    place(0, 0.5f, 0.15f);
    place(1, 0.5f, 0.0f);
    EXPECT_LT(board->match().anyCollisions().x, 0);  // 0.15f squares to just above 0.0225
    place(1, 0.5f, 0.0001f);
    EXPECT_EQ(board->match().anyCollisions(), (BoardPoint{0, 1}));

    place(2, 0.5f, 0.1f);
    EXPECT_EQ(board->match().anyCollisions(), (BoardPoint{0, 1}));  // first pair in order
    puck(0).setStatus(PuckStatus::Waiting);
    EXPECT_EQ(board->match().anyCollisions(), (BoardPoint{1, 2}));
}

// The share e of the velocity along the line of centres passes to the resting puck, and the mover
// keeps the rest. With e 0.75 and speed 2, that is 1.5 and 0.5. In the oblique case the line is
// (0.6, -0.8), the speed along it is 1.6, so puck 1 leaves with (0.96, -1.28).
TEST_F(ScoringTest, CollisionExchangesNormalComponents) {
    struct Case {
        double e;
        BoardPoint bPos, aAfter, bAfter;
    } cases[] = {
        {1.0, {0.5f, 0.85f}, {0, 0}, {0, -2}},
        {0.75, {0.5f, 0.85f}, {0, -0.5f}, {0, -1.5f}},
        {1.0, {0.59f, 0.88f}, {-0.96f, -0.72f}, {0.96f, -1.28f}},
    };
    for (const Case& c : cases) {
        BoardTestAccess::setElasticity(*board, c.e);
        // The result must not depend on argument order. Both pucks are placed afresh each pass
        // because the collision changes them.
        for (bool swap : {false, true}) {
            place(0, 0.5f, 1.0f, {0, -2});
            place(1, c.bPos.x, c.bPos.y);
            if (swap) {
                BoardTestAccess::collidePuck(*board, puck(1), puck(0));
            } else {
                BoardTestAccess::collidePuck(*board, puck(0), puck(1));
            }
            EXPECT_NEAR(puck(0).getVelocity().x, c.aAfter.x, 1e-5) << c.e;
            EXPECT_NEAR(puck(0).getVelocity().y, c.aAfter.y, 1e-5) << c.e;
            EXPECT_NEAR(puck(1).getVelocity().x, c.bAfter.x, 1e-5) << c.e;
            EXPECT_NEAR(puck(1).getVelocity().y, c.bAfter.y, 1e-5) << c.e;
            EXPECT_EQ(puck(1).totalTime(), 0.0);
            EXPECT_EQ(puck(1).initPos(), c.bPos);
        }
    }
}

// Coincident centres give no direction to divide by, and a NaN velocity would fail these equality
// checks.
TEST_F(ScoringTest, CoincidentPucksStopInsteadOfGoingNaN) {
    place(0, 0.5f, 1.0f, {0, -2});
    place(1, 0.5f, 1.0f, {0, 1});
    BoardTestAccess::collidePuck(*board, puck(0), puck(1));
    EXPECT_EQ(puck(0).getVelocity(), (BoardPoint{0, 0}));
    EXPECT_EQ(puck(1).getVelocity(), (BoardPoint{0, 0}));
}

}  // namespace
}  // namespace pucklane::test
