#include <gtest/gtest.h>

#include <cmath>

#include "BoardTestAccess.h"
#include "EngineFixture.h"
#include "engine/PointMath.h"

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

TEST_F(ComputerPlayerTest, TargetOnTheLaunchPointGivesNoVelocity) {
    const BoardRect t = throwTo(0.5f, 4.0f, 0.5f, 4.0f);
    EXPECT_EQ(t.size.width, 0.0f);
    EXPECT_EQ(t.size.height, 0.0f);
    EXPECT_EQ(board->evaluateThrow(t, PuckColor::Blue), 0.0);  // rests where it is: a foul position
}

TEST_F(ComputerPlayerTest, EvaluationValuesTheRestPosition) {
    // Alone on the board, a throw resting in the 3 zone is worth 3 to Blue.
    EXPECT_EQ(board->evaluateThrow(throwTo(0.5f, 5.6f, 0.5f, 0.1f), PuckColor::Blue), 3.0);
    EXPECT_EQ(board->evaluateThrow(throwTo(0.5f, 5.6f, 0.5f, 0.1f), PuckColor::Red), -3.0);
    // Beyond the far end it leaves the board and scores nothing.
    EXPECT_EQ(board->evaluateThrow(throwTo(0.5f, 5.6f, 0.5f, -1.0f), PuckColor::Blue), 0.0);
}

TEST_F(ComputerPlayerTest, PlayOutsLeaveTheBoardAlone) {
    place(4, 0.5f, 1.0f);  // a red puck in the path
    const BoardPoint thrownAt = puck(0).getLocation();
    views.log.clear();
    // Too weak to reach it: rests short, Red's puck at 1.0 leads.
    EXPECT_EQ(board->evaluateThrow(throwTo(0.5f, 5.6f, 0.5f, 1.5f), PuckColor::Blue), -1.0);
    // Hard enough to knock it off the far end.
    EXPECT_GE(board->evaluateThrow(throwTo(0.5f, 5.6f, 0.5f, -5.0f), PuckColor::Blue), 0.0);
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
    EXPECT_EQ(board->redScore(), 2);  // the real board's scores again

    // The same seed chooses the same throw.
    const BoardPoint v1 = board->activePuck().getVelocity();
    loop.invalidateTimer(board->animationTimer());
    board->random().reseed(11);
    board->playAI();
    EXPECT_EQ(board->activePuck().getVelocity(), v1);
}

}  // namespace
}  // namespace pucklane::test
