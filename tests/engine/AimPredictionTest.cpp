#include <gtest/gtest.h>

#include <cstring>

#include "BoardTestAccess.h"
#include "EngineFixture.h"
#include "engine/AimPrediction.h"

namespace pucklane::test {
namespace {

class AimPredictionTest : public EngineFixture {
  protected:
    // Blue's first throw of a round, with two pucks resting in its way.
    void setUpTurn() {
        gi->setFriction(0.5);
        build();
        place(7, 0.52f, 1.2f);
        place(6, 0.3f, 0.9f);
        ASSERT_EQ(board->match().whoseTurn(), PuckColor::Blue);
    }
    // Throws the active puck as a person does and returns where it came to
    // rest, read as the animation settles (before any foul goes).
    BoardPoint throwAndWait(BoardPoint from, BoardPoint v) {
        board->dragPuck(from);
        const int thrown = board->match().activePuckIndex();
        board->throwPuck(v);
        EXPECT_TRUE(board->animatingPucks());
        runUntil([&] { return BoardTestAccess::isAnimationFinished(*board); });
        return board->match().puck(thrown).location();
    }
};

TEST_F(AimPredictionTest, TheRestPointIsWhereTheThrowReallyStopsContactsIncluded) {
    const struct {
        BoardPoint from, v;
        bool hits;  // the red puck in its way is struck
    } throws[] = {
        {{0.5f, 5.6f}, {0.0f, -3.3f}, true},      // straight into the red puck
        {{0.45f, 5.5f}, {0.03f, -3.2f}, true},    // off it at an angle
        {{0.6f, 5.62f}, {-0.05f, -1.9f}, false},  // short, no contact
    };
    for (const auto& t : throws) {
        setUpTurn();
        const Match before = board->match();
        const AimPrediction p = AimPrediction::of(board->match(), t.from, t.v);
        ASSERT_FALSE(p.refusal);
        EXPECT_TRUE(board->match().restState().sameAs(before.restState()));  // untouched
        ASSERT_FALSE(p.path.empty());
        EXPECT_TRUE(sameBits(p.path.front(), t.from));
        const BoardPoint rest = throwAndWait(t.from, t.v);
        EXPECT_TRUE(sameBits(p.rest, rest))
            << p.rest.x << "," << p.rest.y << " vs " << rest.x << "," << rest.y;
        EXPECT_TRUE(p.staysInPlay);
        EXPECT_EQ(!sameBits(board->match().puck(7).location(), BoardPoint{0.52f, 1.2f}), t.hits);
    }
}

TEST_F(AimPredictionTest, RefusedThrowsAndThrowsOffTheBoardAreMarked) {
    setUpTurn();
    EXPECT_EQ(AimPrediction::of(board->match(), {0.5f, 5.6f}, {0.0f, -0.1f}).refusal,
              ThrowRefusal::TooSlow);
    EXPECT_EQ(AimPrediction::of(board->match(), {0.5f, 2.5f}, {0.0f, -3.0f}).refusal,
              ThrowRefusal::AcrossFoulLine);
    const AimPrediction off = AimPrediction::of(board->match(), {0.5f, 5.6f}, {2.0f, -1.0f});
    EXPECT_FALSE(off.refusal);
    EXPECT_FALSE(off.staysInPlay);
    // The slickest board with bumpers: still going when the guide stops looking.
    Match slick = board->match();
    MatchSettings settings = slick.settings();
    settings.bumpers = true;
    settings.friction = 0.01;
    slick.setSettings(settings);
    const AimPrediction endless = AimPrediction::of(slick, {0.5f, 5.6f}, {1.3f, -4.0f});
    EXPECT_TRUE(endless.cutShort);
    EXPECT_EQ(endless.ticks, AimPrediction::kMaxTicks);
    EXPECT_EQ(endless.path.size(), static_cast<std::size_t>(AimPrediction::kMaxTicks) + 1);
    const AimPrediction shortOne = AimPrediction::of(board->match(), {0.5f, 5.6f}, {0.0f, -1.0f});
    EXPECT_TRUE(shortOne.foul);
    EXPECT_TRUE(shortOne.staysInPlay);
}

}  // namespace
}  // namespace pucklane::test
