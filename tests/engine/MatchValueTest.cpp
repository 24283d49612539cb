#include <gtest/gtest.h>

#include <optional>

#include "engine/Match.h"
#include "record/GameInfo.h"

namespace pucklane::test {
namespace {

// A fresh record's match with its first turn set up: Blue throws puck 0 from
// (0.5, 5.6) on the 6-unit board, friction 1.
Match firstTurn() {
    Match m = Match::fromRecord(GameInfo());
    m.nextTurn();
    return m;
}

TEST(MatchValueTest, LaunchRefusesWhatTheBoardRefuses) {
    const struct {
        BoardPoint from;
        BoardPoint velocity;
        std::optional<ThrowRefusal> refused;
    } cases[] = {
        {{0.5f, 5.6f}, {0.0f, -0.4f}, ThrowRefusal::TooSlow},  // limit -0.5 at friction 1
        {{0.5f, 5.6f}, {0.3f, 0.5f}, ThrowRefusal::TooSlow},   // backward
        {{0.5f, 2.5f}, {0.0f, -3.0f}, ThrowRefusal::AcrossFoulLine},
        {{0.5f, 5.6f}, {0.0f, -0.6f}, std::nullopt},
    };
    for (const auto& c : cases) {
        Match m = firstTurn();
        EXPECT_EQ(m.launch(c.from, c.velocity), c.refused) << c.from.y << " " << c.velocity.y;
        if (c.refused) {  // the turn is set up again
            EXPECT_EQ(m.puck(0).location(), (BoardPoint{0.5f, 5.6f}));
            EXPECT_FALSE(m.puck(0).isMoving(m.friction()));
        }
    }
}

TEST(MatchValueTest, CopiesPlayOnWithoutTouchingEachOther) {
    const Match start = firstTurn();
    Match a = start;
    ASSERT_FALSE(a.launch({0.5f, 5.6f}, {0.0f, -3.2f}));
    const int ticks = a.runToRest();
    EXPECT_GT(ticks, 10);
    EXPECT_TRUE(start.restState().sameAs(firstTurn().restState()));
    EXPECT_LT(a.puck(0).location().y, 1.0f);  // slid 5.12 units

    Match b = start;
    ASSERT_FALSE(b.launch({0.5f, 5.6f}, {0.0f, -3.2f}));
    EXPECT_EQ(b.runToRest(), ticks);
    EXPECT_TRUE(a.restState().sameAs(b.restState()));

    // A rest state set on another match puts every puck at rest there.
    Match c = start;
    c.setRestState(a.restState());
    EXPECT_TRUE(c.restState().sameAs(a.restState()));
    EXPECT_TRUE(c.isAnimationFinished());
    EXPECT_EQ(c.blueScore(), a.blueScore());
}

TEST(MatchValueTest, NextTurnClosesTheRoundAndTheMatch) {
    GameInfo gi;
    gi.setGamePoints(11);
    gi.setBlueScore(9);
    gi.setCurrentPuck(7);  // the round's eighth throw is done
    gi.setBlueStarts(true);
    gi.setPuckX(0, 0.5);
    gi.setPuckY(0, 0.1);  // 3 points for Blue
    Match m = Match::fromRecord(gi);
    EXPECT_EQ(m.blueScore(), 3);
    const Match::TurnChange change = m.nextTurn();
    EXPECT_TRUE(change.roundEnded);
    EXPECT_EQ(change.roundBlue, 3);
    EXPECT_TRUE(change.matchEnded);
    EXPECT_EQ(change.blueTotal, 12);
    EXPECT_TRUE(change.nextBlueStarts);
    EXPECT_EQ(m.blueTotal(), 0);  // a new match
    EXPECT_EQ(m.puckNum(), 0);
    EXPECT_EQ(m.whoseTurn(), PuckColor::Blue);
    EXPECT_EQ(m.puck(0).status(), PuckStatus::InPlay);
    EXPECT_EQ(m.puck(1).status(), PuckStatus::Waiting);
}

}  // namespace
}  // namespace pucklane::test
