#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "BoardTestAccess.h"
#include "EngineFixture.h"
#include "engine/ComputerPlayer.h"
#include "engine/Playout.h"
#include "engine/PointMath.h"
#include "record/GameInfo.h"

namespace pucklane::test {
namespace {

class ComputerPlayerTest : public EngineFixture {
  protected:
    void SetUp() override {
        EngineFixture::SetUp();
        build();
        clearBoard();
        board->activePuck().setStatus(PuckStatus::InPlay);  // Blue's puck 0 is to throw
    }
    // A throw from (x, y) whose motion would come to rest at (tx, ty).
    BoardRect throwTo(float x, float y, float tx, float ty) {
        BoardRect plan{{x, y}, {tx, ty}};
        return BoardTestAccess::generateNoisyThrow(*board, plan, 0.0);
    }
};

TEST_F(ComputerPlayerTest, NoisyThrowWithoutNoiseStopsOnTheTarget) {
    BoardTestAccess::setFriction(*board, 0.5);
    board->random().reseed(3);
    const BoardRect t = throwTo(0.5f, 4.6f, 0.5f, 0.1f);
    EXPECT_EQ(t.origin, (BoardPoint{0.5f, 4.6f}));
    EXPECT_NEAR(t.size.height, -std::sqrt(4.5), 1e-6);
    EXPECT_EQ(t.size.width, 0.0f);
    // The motion comes to rest on the target.
    Puck& p = puck(0);
    p.setLocation(t.origin);
    p.setVelocity(pointFromSize(t.size));
    p.advanceTime(100.0);
    EXPECT_NEAR(p.getLocation().y, 0.1, 1e-5);

    // Both normal draws are made even without noise.
    board->random().reseed(3);
    throwTo(0.5f, 4.6f, 0.5f, 0.1f);
    const int afterThrow = board->random().next();
    board->random().reseed(3);
    BoardTestAccess::gaussianPointWithMuX(*board, 0, 0, 0, 0);
    BoardTestAccess::gaussianPointWithMuX(*board, 0, 0, 0, 0);
    EXPECT_EQ(board->random().next(), afterThrow);
}

// The throws drawn in bulk are those drawn one by one, and leave the
// generator where they leave it, at every noise level.
TEST_F(ComputerPlayerTest, NoisyThrowsInBulkAreThoseDrawnInTurn) {
    // Launches near either side and the far end, where they are clamped.
    const BoardRect plans[] = {{{0.42f, 4.6f}, {0.33f, -5.0f}},
                               {{0.03f, 5.95f}, {0.05f, 0.1f}},
                               {{0.97f, 5.95f}, {0.95f, 2.0f}}};
    for (const BoardRect& plan : plans) {
        for (double k : {0.022, 0.37, 1.2088}) {
            board->random().reseed(11);
            BoardRect bulk[BoardTestAccess::kMaxNoisyThrows];
            BoardTestAccess::generateNoisyThrows(*board, plan, k, bulk,
                                                 BoardTestAccess::kMaxNoisyThrows);
            const int after = board->random().next();
            board->random().reseed(11);
            for (const BoardRect& b : bulk) {
                const BoardRect one = BoardTestAccess::generateNoisyThrow(*board, plan, k);
                ASSERT_EQ(b.origin, one.origin) << k;
                ASSERT_EQ(b.size.width, one.size.width) << k;
                ASSERT_EQ(b.size.height, one.size.height) << k;
            }
            EXPECT_EQ(board->random().next(), after) << k;
        }
    }
}

// A search's play-outs in bulk value the throws as played out one by one, in
// order, and strike the same pucks: on random boards, some pucks still
// moving (a struck one's velocity then counts as zero), throws aimed at them.
TEST(PlayoutTest, ThrowsInBulkAreThosePlayedOutInTurn) {
    std::mt19937 random(5);
    std::uniform_real_distribution<float> across(0.0f, 1.0f);
    std::uniform_real_distribution<float> along(-0.3f, 2.6f);
    std::uniform_real_distribution<float> spread(-0.2f, 0.2f);
    std::uniform_real_distribution<float> speed(1.0f, 6.0f);
    for (int board = 0; board < 200; ++board) {
        PuckState pucks[Playout::kPucks];
        for (int i = 0; i < Playout::kPucks; ++i) {
            pucks[i].color = i < 4 ? PuckColor::Blue : PuckColor::Red;
            pucks[i].status = random() % 5 == 0 ? PuckStatus::Waiting : PuckStatus::InPlay;
            pucks[i].location = {across(random), along(random)};
            if (board % 2 == 1 && random() % 2 == 0) {
                pucks[i].velocity = {spread(random), spread(random)};
            }
        }
        const int thrown = static_cast<int>(random() % Playout::kPucks);
        BoardRect throws[50];
        for (BoardRect& t : throws) {
            t.origin = {across(random), 5.5f + spread(random)};
            const BoardPoint aim = pucks[random() % Playout::kPucks].location;
            const float dx = aim.x + spread(random) - t.origin.x;
            const float dy = aim.y - t.origin.y;
            const float scale = speed(random) / std::sqrt(dx * dx + dy * dy);
            t.size = {dx * scale, dy * scale};
        }
        throws[7].size = {0.0f, 0.0f};  // no velocity at all
        const double friction = board % 3 == 0 ? 0.05 : 0.7;
        Playout bulk(pucks, thrown, friction, 0.8);
        Playout inTurn(pucks, thrown, friction, 0.8);
        double sum = 0.0;
        for (const BoardRect& t : throws) {
            sum += inTurn.evaluateThrow(t, PuckColor::Blue);
        }
        ASSERT_EQ(bulk.sumOfThrows(throws, 50, PuckColor::Blue), sum) << board;
        ASSERT_EQ(bulk.struck(), inTurn.struck()) << board;
    }
}

TEST_F(ComputerPlayerTest, TargetOnTheLaunchPointGivesNoVelocity) {
    const BoardRect t = throwTo(0.5f, 4.0f, 0.5f, 4.0f);
    EXPECT_EQ(t.size.width, 0.0f);
    EXPECT_EQ(t.size.height, 0.0f);
    EXPECT_EQ(Playout(board->match()).evaluateThrow(t, PuckColor::Blue),
              0.0);  // rests where it is: a foul position
}

TEST_F(ComputerPlayerTest, EvaluationValuesTheRestPosition) {
    // Alone on the board, a throw resting in the 3 zone is worth 3 to Blue.
    EXPECT_EQ(
        Playout(board->match()).evaluateThrow(throwTo(0.5f, 5.6f, 0.5f, 0.1f), PuckColor::Blue),
        3.0);
    EXPECT_EQ(
        Playout(board->match()).evaluateThrow(throwTo(0.5f, 5.6f, 0.5f, 0.1f), PuckColor::Red),
        -3.0);
    // Beyond the far end it leaves the board and scores nothing.
    EXPECT_EQ(
        Playout(board->match()).evaluateThrow(throwTo(0.5f, 5.6f, 0.5f, -1.0f), PuckColor::Blue),
        0.0);
}

TEST_F(ComputerPlayerTest, PlayOutsLeaveTheBoardAlone) {
    place(4, 0.5f, 1.0f);  // a red puck in the path
    const BoardPoint thrownAt = puck(0).getLocation();
    views.log.clear();
    // Too weak to reach it: rests short, Red's puck at 1.0 leads.
    EXPECT_EQ(
        Playout(board->match()).evaluateThrow(throwTo(0.5f, 5.6f, 0.5f, 1.5f), PuckColor::Blue),
        -1.0);
    // Hard enough to knock it off the far end.
    EXPECT_GE(
        Playout(board->match()).evaluateThrow(throwTo(0.5f, 5.6f, 0.5f, -5.0f), PuckColor::Blue),
        0.0);
    EXPECT_TRUE(views.log.empty());  // no view was told of any play-out
    EXPECT_EQ(puck(4).status(), PuckStatus::InPlay);
    EXPECT_EQ(puck(4).getLocation(), (BoardPoint{0.5f, 1.0f}));
    EXPECT_EQ(puck(0).getLocation(), thrownAt);
}

TEST_F(ComputerPlayerTest, PlayAIPlacesThePuckAndSchedulesTheThrow) {
    place(4, 0.5f, 0.3f);
    BoardTestAccess::setAlert(*board, views.alertList.showAlert("End of Round", "x", ""));
    board->random().reseed(11);
    views.log.clear();
    board->playAI();
    // The views hear of the chosen throw only: the thrown puck is placed
    // once, and no other puck moves.
    std::vector<std::string> moves;
    for (const std::string& e : views.log) {
        if (e.find("setLocation") != std::string::npos) moves.push_back(e);
    }
    EXPECT_EQ(moves, (std::vector<std::string>{"big0.setLocation", "small0.setLocation"}));
    EXPECT_EQ(BoardTestAccess::alert(*board), 0u);
    EXPECT_EQ(views.alertList.showing(), 0);
    EXPECT_NE(board->animationTimer(), 0u);
    EXPECT_EQ(puck(4).getLocation(), (BoardPoint{0.5f, 0.3f}));  // put back
    EXPECT_LT(board->activePuck().getVelocity().y, 0.0f);
    EXPECT_EQ(board->match().redScore(), 2);  // the real board's scores again

    // The same seed chooses the same throw.
    const BoardPoint v1 = board->activePuck().getVelocity();
    loop.invalidateTimer(board->animationTimer());
    board->random().reseed(11);
    board->playAI();
    EXPECT_EQ(board->activePuck().getVelocity(), v1);
}

// The champion's turns on the round's sixth throw (a search of the replies)
// and its last (the exact outcome): a seed chooses the same throw twice, and
// a search run in slices of a few play-outs chooses what one in one go does
// and leaves the generator where it does.
TEST(ChampionTest, ASeededTurnIsTheSameTwiceAndInSlices) {
    std::unique_ptr<GameInfo> gi = GameInfo::withDefaults();
    Match match = Match::fromRecord(*gi);
    match.nextTurn();
    RandomGenerator random(5);
    for (int turn = 0; turn < 8; ++turn) {
        if (match.puckNum() >= 6) {
            SCOPED_TRACE(match.puckNum());
            RandomGenerator once = random;
            const ComputerPlayer::Choice a = ComputerPlayer::choose(match, once, 0.99, true);
            RandomGenerator again = random;
            const ComputerPlayer::Choice b = ComputerPlayer::choose(match, again, 0.99, true);
            RandomGenerator sliced = random;
            ComputerPlayer player(match, sliced, 0.99, true);
            int slices = 1;
            while (!player.step(1000)) ++slices;
            const ComputerPlayer::Choice c = player.finish();
            EXPECT_GT(slices, 5);
            for (const ComputerPlayer::Choice& other : {b, c}) {
                EXPECT_EQ(other.thr.origin, a.thr.origin);
                EXPECT_EQ(pointFromSize(other.thr.size), pointFromSize(a.thr.size));
                EXPECT_EQ(other.struck, a.struck);
            }
            const int next = once.next();
            EXPECT_EQ(again.next(), next);
            EXPECT_EQ(sliced.next(), next);
        }
        const ComputerPlayer::Choice c = ComputerPlayer::choose(match, random, 0.99, true);
        PuckBody& p = match.puck(match.activePuckIndex());
        p.setLocation(c.thr.origin);
        p.setVelocity(pointFromSize(c.thr.size));
        match.runToRest();
        match.killFoulPucks();
        match.updateScores();
        match.nextTurn();
    }
}

}  // namespace
}  // namespace pucklane::test
