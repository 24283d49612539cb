// The contact loop must end and keep pucks apart even where a contact leaves
// it no time to consume. These fixtures hang a loop without the guards.

#include <gtest/gtest.h>

#include <cmath>

#include "BoardTestAccess.h"
#include "EngineFixture.h"
#include "engine/PointMath.h"

namespace pucklane::test {
namespace {

class ContactLoopTest : public EngineFixture {
  protected:
    void SetUp() override {
        EngineFixture::SetUp();
        build();
        clearBoard();
    }
    double gap(int i, int j) {
        return distanceFromPoint(puck(i).getLocation(), puck(j).getLocation());
    }
    void expectFinite() {
        for (Puck* p : board->allPucks()) {
            EXPECT_TRUE(std::isfinite(p->getLocation().x) && std::isfinite(p->getLocation().y));
            EXPECT_TRUE(std::isfinite(p->getVelocity().x) && std::isfinite(p->getVelocity().y));
        }
    }
};

TEST_F(ContactLoopTest, OverlappingPairDoesNotHideOtherContacts) {
    // Two pucks lying on each other, at rest or drifting apart...
    for (BoardPoint drift : {BoardPoint{0, 0}, BoardPoint{0, 0.3f}}) {
        clearBoard();
        place(0, 0.2f, 1.0f);
        place(1, 0.2f, 1.05f, drift);
        // ...while another throw strikes a resting puck.
        place(2, 0.7f, 1.5f, {0, -2});
        place(3, 0.7f, 1.2f);
        for (int tick = 0; tick < 20; ++tick) {
            BoardTestAccess::advanceWithContacts(*board, 0.02);
            EXPECT_GE(gap(2, 3), 0.15 - 1e-4) << "puck 2 passed into puck 3";
        }
        EXPECT_TRUE(puck(3).isMoving() || puck(3).getLocation().y < 1.2f);
        EXPECT_EQ(puck(0).getLocation(), (BoardPoint{0.2f, 1.0f}));
        expectFinite();
    }
}

TEST_F(ContactLoopTest, OverlappingPairPushingTogetherEnds) {
    place(0, 0.5f, 1.0f, {0, -1});
    place(1, 0.5f, 0.9f, {0, 1});
    for (int tick = 0; tick < 100 && !BoardTestAccess::isAnimationFinished(*board); ++tick) {
        BoardTestAccess::advanceWithContacts(*board, 0.02);
    }
    EXPECT_TRUE(BoardTestAccess::isAnimationFinished(*board));
    expectFinite();
}

TEST_F(ContactLoopTest, LowBouncePucksPressedTogetherByFrictionEnd) {
    // Found by a random search: two pucks sliding together at low
    // bounciness keep touching within the contact tolerance, so every
    // contact resolves at the start of its sub-step.
    BoardTestAccess::setElasticity(*board, 0x1.214eb99199f29p-1);
    BoardTestAccess::setFriction(*board, 0x1.28c3f33cde1b3p+0);
    place(0, 0x1.6cb244p-2f, 0x1.13b0f8p+0f, {-0x1.21799ap-3f, -0x1.92a1bcp+0f});
    place(1, 0x1.bde03cp-2f, 0x1.56f872p+0f, {-0x1.767b7ep-5f, -0x1.bb08fp+0f});
    ASSERT_LT(board->match().anyCollisions().x, 0);  // they start apart
    double closest = 1.0;
    for (int tick = 0; tick < 400 && !BoardTestAccess::isAnimationFinished(*board); ++tick) {
        BoardTestAccess::advanceWithContacts(*board, 0.02);
        closest = std::fmin(closest, gap(0, 1));
    }
    EXPECT_TRUE(BoardTestAccess::isAnimationFinished(*board));
    EXPECT_GT(closest, 0.149);  // resting against each other, not passing through
    expectFinite();
}

TEST_F(ContactLoopTest, NoTimeAdvancesNothing) {
    place(0, 0.5f, 3.0f, {0, -2});
    BoardTestAccess::advanceWithContacts(*board, 0.0);
    BoardTestAccess::advanceWithContacts(*board, -0.5);
    EXPECT_EQ(puck(0).getLocation(), (BoardPoint{0.5f, 3.0f}));
}

}  // namespace
}  // namespace pucklane::test
