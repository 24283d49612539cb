#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "EngineFixture.h"

namespace pucklane::test {
namespace {

using PuckTest = EngineFixture;

TEST_F(PuckTest, NewPuckIsWaitingAtRest) {
    const PuckBody p(PuckColor::Blue);
    EXPECT_EQ(p.status(), PuckStatus::Waiting);
    EXPECT_EQ(p.location(), (BoardPoint{0, 0}));
    EXPECT_FALSE(p.isMoving(1.0));
    EXPECT_EQ(p.velocity(1.0), (BoardPoint{0, 0}));
}

TEST_F(PuckTest, VelocityDefinesTheMotion) {
    build();
    Puck& p = puck(0);
    p.setLocation({0.25f, 3.0f});
    p.setVelocity({3, 4});
    EXPECT_EQ(p.initSpeed(), 5.0);
    EXPECT_EQ(p.unitDir(), (BoardPoint{0.6f, 0.8f}));
    EXPECT_EQ(p.initPos(), (BoardPoint{0.25f, 3.0f}));
    EXPECT_EQ(p.totalTime(), 0.0);

    // A zero vector has no direction of its own, so the puck falls back to the unit vector (0, 1).
    p.setVelocity({0, 0});
    EXPECT_EQ(p.unitDir(), (BoardPoint{0, 1}));
    EXPECT_FALSE(p.isMoving());
    p.advanceTime(3.0);
    EXPECT_EQ(p.getLocation(), (BoardPoint{0.25f, 3.0f}));
}

TEST_F(PuckTest, ClosedFormMotionRunsBothWays) {
    Board& b = build();
    ASSERT_EQ(b.match().friction(), 1.0);
    Puck& p = puck(0);
    p.setLocation({0.5f, 5.0f});
    p.setVelocity({0, -2});
    p.advanceTime(1.0);
    EXPECT_EQ(p.getLocation(), (BoardPoint{0.5f, 3.5f}));
    EXPECT_EQ(p.getVelocity(), (BoardPoint{0, -1}));
    p.advanceTime(1.0);  // exactly at the stopping time: at rest
    EXPECT_EQ(p.getLocation(), (BoardPoint{0.5f, 3.0f}));
    EXPECT_FALSE(p.isMoving());
    EXPECT_EQ(p.getVelocity(), (BoardPoint{0, 0}));
    p.advanceTime(5.0);
    EXPECT_EQ(p.getLocation(), (BoardPoint{0.5f, 3.0f}));
    EXPECT_EQ(p.totalTime(), 7.0);
    p.advanceTime(-6.0);
    EXPECT_EQ(p.getLocation(), (BoardPoint{0.5f, 3.5f}));
    EXPECT_TRUE(p.isMoving());
}

TEST_F(PuckTest, SetLocationLeavesTheMotionAlone) {
    build();
    Puck& p = puck(0);
    p.setLocation({0.5f, 5.0f});
    p.setVelocity({0, -2});
    p.advanceTime(1.0);
    // The new location lasts only until the next step. Even a step of zero time works the position
    // out from the motion's start again, giving 5 - 1.5 = 3.5.
    p.setLocation({0.1f, 0.1f});
    p.advanceTime(0.0);
    EXPECT_EQ(p.getLocation(), (BoardPoint{0.5f, 3.5f}));
}

// A puck at rest is not worked out again each step; wherever it has been,
// it must lie bit for bit where one step from its motion's start puts it.
TEST_F(PuckTest, AStillPuckLiesWhereItsMotionEnds) {
    struct Case {
        const char* what;
        BoardPoint from;
        BoardPoint v;
        std::function<void(PuckBody&)> steps;
        // The sum of the steps' times, paired with the friction of the last step, so that a single
        // step can be compared with the series.
        double total;
        double friction;
    };
    const Case cases[] = {
        {"set at rest, stepped back (so moving) and on",
         {0.3f, 2.0f},
         {0, 0},
         [](PuckBody& b) {
             // This takes the total time to -0.5, before the stopping time of 0, so the puck
             // counts as moving and the next step cannot just leave it where it lies.
             b.advanceTime(-0.5, 1.0);
             b.advanceTime(1.0, 1.0);
         },
         0.5,
         1.0},
        {"set at rest on -0",
         {-0.0f, 2.0f},
         {0, 0},
         [](PuckBody& b) {
             // In floating point -0 + 0 is +0, so working the position out can change the sign bit
             // of x where leaving it alone would not.
             b.advanceTime(0.1, 1.0);
             b.advanceTime(0.1, 1.0);
         },
         0.2,
         1.0},
        {"stopped, then another friction",
         {0.5f, 5.0f},
         {0, -2},
         [](PuckBody& b) {
             b.advanceTime(3.0, 1.0);
             // Friction applies to the whole motion, not just to this step. At friction 1 the puck
             // stopped at y 3; at friction 2 it stops after 1 unit, at y 4, and has to move there
             // although it was at rest.
             b.advanceTime(1.0, 2.0);
         },
         4.0,
         2.0},
        {"stopped, then placed elsewhere",
         {0.5f, 5.0f},
         {0, -2},
         [](PuckBody& b) {
             b.advanceTime(3.0, 1.0);
             b.setLocation({0.1f, 1.0f});
             // Must bring the puck back from (0.1, 1) to the end of its motion at y 3, even though
             // it had already stopped.
             b.advanceTime(1.0, 1.0);
         },
         4.0,
         1.0},
    };
    for (const Case& c : cases) {
        const auto started = [&c] {
            PuckBody b(PuckColor::Red);
            b.setLocation(c.from);
            b.setVelocity(c.v);
            return b;
        };
        PuckBody stepped = started();
        c.steps(stepped);
        PuckBody once = started();
        once.advanceTime(c.total, c.friction);
        // Compares bits because == treats -0 and +0 as equal.
        EXPECT_TRUE(sameBits(stepped.location(), once.location()))
            << c.what << ": " << stepped.location().x << ", " << stepped.location().y;
        EXPECT_FALSE(stepped.isMoving(c.friction)) << c.what;
    }
}

TEST_F(PuckTest, NonFiniteVelocityLeavesThePuckWhereItIs) {
    build();
    Puck& p = puck(0);
    p.setLocation({0.5f, 4.0f});
    // The last velocity has finite components, but its length, about 4.2e38, is beyond the range
    // of a float. All three must act as no motion, or the bad value would spread into the
    // location.
    for (BoardPoint v : {BoardPoint{NAN, -1}, BoardPoint{INFINITY, 0}, BoardPoint{3e38f, 3e38f}}) {
        p.setVelocity(v);
        p.advanceTime(0.5);
        EXPECT_EQ(p.getLocation(), (BoardPoint{0.5f, 4.0f}));
        EXPECT_EQ(p.getVelocity(), (BoardPoint{0, 0}));
    }
}

TEST_F(PuckTest, StatusChangesTellTheViews) {
    build();
    Puck& p = puck(2);
    p.setLocation({0.3f, 1.0f});
    p.setVelocity({0, -1});
    // build() and the setters above may have logged calls too; the comparisons below are exact,
    // including the order of the views.
    views.log.clear();
    p.setStatus(PuckStatus::InPlay);
    EXPECT_EQ(views.log, (std::vector<std::string>{"big2.setSmall", "small2.setSmall"}));
    EXPECT_FALSE(views.big(2).small);
    EXPECT_EQ(p.getLocation(), (BoardPoint{0.3f, 1.0f}));

    views.log.clear();
    p.setStatus(PuckStatus::Removed);
    EXPECT_EQ(views.log, (std::vector<std::string>{"big2.setLocation", "small2.setLocation"}));
    EXPECT_EQ(views.small(2).location, (BoardPoint{-1000, -1000}));
    EXPECT_FALSE(p.isMoving());

    // Removal overwrote the location and ended the motion, so a puck put back in play needs its
    // location set after its status, as place() does.
    p.setStatus(PuckStatus::InPlay);  // does not bring it back
    EXPECT_EQ(p.getLocation(), (BoardPoint{-1000, -1000}));

    views.log.clear();
    p.setScore(3);
    EXPECT_EQ(views.log, (std::vector<std::string>{"small2.setScore", "big2.setScore"}));
}

}  // namespace
}  // namespace pucklane::test
