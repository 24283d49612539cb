#include <gtest/gtest.h>

#include <cmath>

#include "BoardTestAccess.h"
#include "EngineFixture.h"

namespace pucklane::test {
namespace {

using MatchTest = EngineFixture;

TEST_F(MatchTest, TurnOrder) {
    const char* expected[2][8] = {
        {"R7", "B0", "R6", "B1", "R5", "B2", "R4", "B3"},  // Red starts
        {"B0", "R7", "B1", "R6", "B2", "R5", "B3", "R4"},  // Blue starts
    };
    for (bool blueStarts : {false, true}) {
        gi = GameInfo::withDefaults();
        gi->setIsRedComputer(false);
        gi->setBlueStarts(blueStarts);
        for (int turn = 0; turn < 8; ++turn) {
            gi->setCurrentPuck(turn - 1);  // resume at this turn
            build();
            ASSERT_EQ(board->match().puckNum(), turn);
            const std::string got =
                std::string(board->match().whoseTurn() == PuckColor::Red ? "R" : "B") +
                std::to_string(board->match().activePuckIndex());
            EXPECT_EQ(got, expected[blueStarts][turn]) << turn;
        }
    }
}

TEST_F(MatchTest, FreshRecordDealsANewRoundWithBlueToThrow) {
    build();
    EXPECT_EQ(board->match().puckNum(), 0);
    EXPECT_EQ(board->match().whoseTurn(), PuckColor::Blue);
    EXPECT_EQ(board->match().blueTotal(), 0);
    EXPECT_EQ(board->match().redTotal(), 0);
    for (int i = 1; i < 8; ++i) {
        EXPECT_EQ(puck(i).status(), PuckStatus::Waiting) << i;
        EXPECT_EQ(puck(i).getLocation(),
                  (BoardPoint{static_cast<float>((i + 1) / 9.0), static_cast<float>(6.0 + 0.05)}));
    }
    EXPECT_EQ(puck(0).status(), PuckStatus::InPlay);
    EXPECT_EQ(puck(0).getLocation(), (BoardPoint{0.5f, 5.6f}));
    EXPECT_TRUE(views.big(0).interaction);
    EXPECT_TRUE(views.scroll.enabled);
    EXPECT_FALSE(views.camera.computerShown);
    EXPECT_EQ(gi->currentPuck(), -1);
    EXPECT_TRUE(gi->blueStarts());
    EXPECT_EQ(gi->getPuckX(0), 0.5);
}

TEST_F(MatchTest, RestoresAPartlyPlayedRound) {
    gi->setCurrentPuck(2);
    gi->setBlueStarts(true);
    gi->setBlueScore(5);
    gi->setRedScore(9);
    for (int i = 0; i < 8; ++i) {
        gi->setPuckX(i, 0.1 * (i + 1));
        gi->setPuckY(i, 0.2 * (i + 1));
    }
    gi->setPuckX(7, -1.0);  // red's first puck went out
    build();
    EXPECT_EQ(board->match().puckNum(), 3);
    EXPECT_EQ(board->match().whoseTurn(), PuckColor::Red);
    EXPECT_EQ(board->match().activePuckIndex(), 6);
    EXPECT_EQ(puck(0).status(), PuckStatus::InPlay);
    EXPECT_EQ(puck(0).getLocation(), (BoardPoint{0.1f, 0.2f}));
    EXPECT_EQ(puck(1).status(), PuckStatus::InPlay);
    EXPECT_EQ(puck(7).status(), PuckStatus::Removed);
    for (int i : {2, 3, 4, 5}) {
        EXPECT_EQ(puck(i).status(), PuckStatus::Waiting) << i;
        EXPECT_EQ(puck(i).getLocation().x, static_cast<float>(0.1 * (i + 1)));
    }
    EXPECT_EQ(board->match().blueTotal(), 5);
    EXPECT_EQ(board->match().redTotal(), 9);
    // Blue's pucks at y 0.2 and 0.4 lead: 3 + 2.
    EXPECT_EQ(board->match().blueScore(), 5);
}

// With Blue starting and throw 1 done, pucks 0 and 7 have both been thrown and would otherwise be
// in play. One has a bad x and the other a bad y, so either coordinate alone must be enough to
// remove a puck.
TEST_F(MatchTest, DamagedSlotsAreTakenOutOfPlay) {
    gi->setCurrentPuck(1);
    gi->setBlueStarts(true);
    gi->setPuckX(0, NAN);
    gi->setPuckX(7, 0.5);
    gi->setPuckY(7, INFINITY);
    build();
    EXPECT_EQ(puck(0).status(), PuckStatus::Removed);
    EXPECT_EQ(puck(7).status(), PuckStatus::Removed);
}

TEST_F(MatchTest, SaveGameWritesRemovedPucksAsMinusOne) {
    build();
    // Set after build() so that the value is known to be in the record when saveGame runs. Only x
    // marks a removed puck; its y must survive the save.
    gi->setPuckY(3, 1.25);
    puck(3).setStatus(PuckStatus::Removed);
    BoardTestAccess::saveGame(*board);
    EXPECT_EQ(gi->getPuckX(3), -1.0);
    EXPECT_EQ(gi->getPuckY(3), 1.25);
}

TEST_F(MatchTest, NextStarterFollowsTheRoundScore) {
    struct Case {
        float blueY, redY;  // 10: out of play
        bool blueStarted, expectBlueStarts;
    } cases[] = {
        {0.1f, 1.0f, false, true},  // Blue scored
        {1.0f, 0.1f, true, false},  // Red scored
        {10, 10, true, false},      // nobody: alternate
        {10, 10, false, true},
    };
    for (const Case& c : cases) {
        gi = GameInfo::withDefaults();
        gi->setIsRedComputer(false);
        gi->setBlueStarts(c.blueStarted);
        gi->setCurrentPuck(6);
        build();
        clearBoard();
        if (c.blueY < 5) place(0, 0.3f, c.blueY);
        if (c.redY < 5) place(7, 0.7f, c.redY);
        board->updateScores();
        BoardTestAccess::nextRound(*board);
        EXPECT_EQ(board->match().blueStarts(), c.expectBlueStarts);
        EXPECT_EQ(board->match().puckNum(), 0);
    }
}

TEST_F(MatchTest, MatchEndsAtTheTargetAndStartsAgain) {
    struct Case {
        int blueTotal, redTotal;
        float blueY;         // Blue's only puck
        const char* totals;  // Blue's and Red's at the match's end
    } cases[] = {
        {19, 20, 0.1f, "22 20"},
        {18, 18, 0.1f, "21 18"},
        {21, 21, 10, "21 21"},
        {0, 21, 10, "0 21"},
        // A record's total at the limit of int does not wrap round.
        {2147483647, 5, 0.1f, "2147483647 5"},
    };
    for (const Case& c : cases) {
        gi = GameInfo::withDefaults();
        gi->setIsRedComputer(false);
        gi->setIsBlueComputer(true);
        gi->setBlueScore(c.blueTotal);
        gi->setRedScore(c.redTotal);
        gi->setCurrentPuck(6);
        gi->setBlueStarts(true);
        views.alertList.all.clear();
        build();
        clearBoard();
        if (c.blueY < 5) place(0, 0.3f, c.blueY);
        board->updateScores();
        BoardTestAccess::nextRound(*board);
        ASSERT_EQ(views.alertList.all.size(), 1u);
        EXPECT_EQ(views.alertList.all[0].title, "Game Over");
        EXPECT_EQ(views.alertList.all[0].message, c.totals);
        EXPECT_EQ(views.alertList.all[0].button, "Play Again");
        EXPECT_EQ(board->match().blueTotal(), 0);
        EXPECT_EQ(board->match().redTotal(), 0);
        EXPECT_TRUE(board->match().blueStarts());
        EXPECT_EQ(BoardTestAccess::initialPause(*board), 3.0);
        EXPECT_EQ(board->match().whoseTurn(), PuckColor::Blue);
        EXPECT_TRUE(views.camera.computerShown);
        EXPECT_EQ(BoardTestAccess::alert(*board), 0u);  // the game-over alert is not the board's
    }
}

// The loop is never stepped, so this is the state build() itself leaves. The pending timer shows
// that the turn goes on without a touch.
TEST_F(MatchTest, ComputerTurnShowsTheIconAndTakesNoTouches) {
    gi->setIsBlueComputer(true);
    build();
    EXPECT_TRUE(views.camera.computerShown);
    EXPECT_FALSE(views.big(0).interaction);
    EXPECT_FALSE(views.scroll.enabled);
    EXPECT_NE(board->animationTimer(), 0u);
}

}  // namespace
}  // namespace pucklane::test
