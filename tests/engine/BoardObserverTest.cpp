#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "BoardTestAccess.h"
#include "EngineFixture.h"
#include "engine/BoardObserver.h"

namespace pucklane::test {
namespace {

// Writes each event down as text, with its main values.
struct EventLog final : BoardObserver {
    std::vector<std::string> events;
    struct Contact {
        int a, b;
        double speed;
    };
    // Kept apart from events, so a test that compares the event list is unaffected by contacts.
    std::vector<Contact> contacts;
    std::vector<double> bounceSpeeds;
    BoardPoint exitPoint;
    BoardPoint foulPoint;
    // This and the next field are maxima over all movement reports received, not the latest
    // values.
    int mostMoving = 0;
    double fastest = 0.0;
    long movingTicks = 0;

    static const char* name(BoardEdge e) {
        switch (e) {
            case BoardEdge::Left:
                return "left";
            case BoardEdge::Right:
                return "right";
            case BoardEdge::Far:
                return "far";
            case BoardEdge::Near:
                return "near";
        }
        return "?";
    }
    void add(std::string e) { events.push_back(std::move(e)); }

    void turnSetUp(const Board& b, PuckColor side, bool computer) override {
        add("turn " + std::to_string(b.match().puckNum()) +
            (side == PuckColor::Blue ? " blue" : " red") + (computer ? " computer" : " human"));
    }
    void throwLaunched(const Board&) override { add("launched"); }
    void throwRefused(const Board&, ThrowRefusal reason) override {
        add(reason == ThrowRefusal::TooSlow ? "refused slow" : "refused foul line");
    }
    void throwFinished(const Board&) override { add("finished"); }
    void matchRecorded(const Board&) override { add("recorded"); }
    void pucksMoving(const Board&, int moving, double maxSpeed) override {
        ++movingTicks;
        mostMoving = std::max(mostMoving, moving);
        fastest = std::max(fastest, maxSpeed);
    }
    void pucksCollided(const Board&, int a, int b, double speed) override {
        contacts.push_back({a, b, speed});
    }
    void bumperBounced(const Board&, int puck, BoardEdge edge, double speed) override {
        add("bounce " + std::to_string(puck) + " " + name(edge));
        bounceSpeeds.push_back(speed);
    }
    void puckLeftBoard(const Board&, int puck, BoardEdge edge, BoardPoint where) override {
        add("left board " + std::to_string(puck) + " " + name(edge));
        exitPoint = where;
    }
    void foulRemoved(const Board&, int puck, BoardPoint where) override {
        add("foul " + std::to_string(puck));
        foulPoint = where;
    }
};

class BoardObserverTest : public EngineFixture {
  protected:
    // Throws puck 0 (Blue's first) from (x, y) at v and plays until the next
    // turn is set up.
    void throwAndSettle(BoardPoint at, BoardPoint v) {
        puck(0).setLocation(at);
        puck(0).setVelocity(v);
        board->startAnimating();
        runUntil([&] { return board->match().puckNum() == 1; });
    }
    EventLog log;
};

TEST_F(BoardObserverTest, TurnCycleOfAFoulThrow) {
    gi->setIsRedComputer(true);
    build();
    board->addObserver(&log);
    throwAndSettle({0.5f, 5.6f}, {0.0f, -1.5f});  // rests short of the foul line
    // The order is part of the check: the foul is removed before the throw counts as finished, and
    // the next turn is set up before the match is recorded.
    const std::vector<std::string> expected = {"launched", "foul 0", "finished",
                                               "turn 1 red computer", "recorded"};
    EXPECT_EQ(log.events, expected);
    // Where it lay, before it was parked off the board: 1.5^2 / 2 short of 5.6.
    EXPECT_EQ(log.foulPoint.x, 0.5f);
    EXPECT_NEAR(log.foulPoint.y, 4.475, 1e-5);
    EXPECT_EQ(log.mostMoving, 1);
    EXPECT_NEAR(log.fastest, 1.5, 0.05);  // measured after the first tick
    // At friction 1 a throw of speed 1.5 takes about 1.5 s to stop, so movement must be reported
    // over many ticks.
    EXPECT_GT(log.movingTicks, 10);
}

TEST_F(BoardObserverTest, RefusalsGiveTheirReason) {
    const struct {
        BoardPoint at, v;
        const char* event;
    } cases[] = {
        {{0.5f, 5.6f}, {0.0f, -0.4f}, "refused slow"},
        {{0.5f, 5.6f}, {0.0f, 0.3f}, "refused slow"},  // backward
        {{0.5f, 2.5f}, {0.0f, -3.0f}, "refused foul line"},
    };
    for (const auto& c : cases) {
        build();
        log.events.clear();
        board->addObserver(&log);
        puck(0).setLocation(c.at);
        puck(0).setVelocity(c.v);
        board->startAnimating();
        // A refused throw produces neither "launched" nor "finished". The same turn is set up
        // again, so the throw number stays 0 and the side stays Blue.
        const std::vector<std::string> expected = {c.event, "turn 0 blue human"};
        EXPECT_EQ(log.events, expected) << c.event;
    }
}

TEST_F(BoardObserverTest, ContactReportsThePairAndTheClosingSpeed) {
    build();
    clearBoard();
    place(5, 0.5f, 1.0f);
    place(0, 0.5f, 1.3f, {0.0f, -2.0f});
    board->addObserver(&log);
    // The centres start 0.3 apart and touch at 0.15. In 0.2 s the moving puck could cover 2 * 0.2
    // - 0.2^2 / 2 = 0.38, so the contact falls well inside this step.
    BoardTestAccess::advanceWithContacts(*board, 0.2);
    ASSERT_EQ(log.contacts.size(), 1u);
    // Puck 0 is expected first although puck 5 was placed first. It is both the moving puck and
    // the lower index, so this case does not tell which of the two decides the order.
    EXPECT_EQ(log.contacts[0].a, 0);
    EXPECT_EQ(log.contacts[0].b, 5);
    // Slowed by friction (1 unit/s^2) over the 0.15 before contact.
    EXPECT_NEAR(log.contacts[0].speed, std::sqrt(4.0 - 2.0 * 0.15), 0.01);
}

TEST_F(BoardObserverTest, EdgesReportBounceOrExit) {
    for (bool bumpers : {true, false}) {
        EngineFixture::SetUp();  // a fresh record: the last throw was written into it
        gi->setBumpers(bumpers);
        build();
        log.events.clear();
        log.bounceSpeeds.clear();
        board->addObserver(&log);
        puck(0).setVelocity({3.0f, -3.0f});  // hard toward the right edge
        board->startAnimating();
        runUntil([&] { return board->match().puckNum() == 1; });
        std::vector<std::string> edgeEvents;
        for (const std::string& e : log.events) {
            if (e.rfind("bounce", 0) == 0 || e.rfind("left board", 0) == 0) edgeEvents.push_back(e);
        }
        ASSERT_FALSE(edgeEvents.empty()) << bumpers;
        EXPECT_EQ(edgeEvents[0], bumpers ? "bounce 0 right" : "left board 0 right");
        if (bumpers) {
            // Zig-zagging between the side edges: one bounce each time, none
            // while the puck is still beyond an edge on its way back in.
            for (std::size_t k = 1; k < edgeEvents.size(); ++k) {
                EXPECT_NE(edgeEvents[k], edgeEvents[k - 1]) << k;
            }
            EXPECT_GT(log.bounceSpeeds[0], 2.0);
            EXPECT_LT(log.bounceSpeeds[0], 3.0);
            for (double v : log.bounceSpeeds) EXPECT_GT(v, 0.0);
        } else {
            EXPECT_EQ(edgeEvents.size(), 1u);
            // On the right edge, on the line of the throw from (0.5, 5.6).
            EXPECT_EQ(log.exitPoint.x, 1.0f);
            EXPECT_NEAR(log.exitPoint.y, 5.1, 1e-4);
        }
    }
}

TEST_F(BoardObserverTest, SeveralObserversAndRemoval) {
    build();
    EventLog second;
    board->addObserver(&log);
    board->addObserver(&second);
    throwAndSettle({0.5f, 5.6f}, {0.0f, -1.5f});
    EXPECT_EQ(second.events, log.events);
    board->removeObserver(&log);
    const std::size_t before = log.events.size();
    puck(1).setVelocity({0.0f, -0.1f});
    board->startAnimating();  // refused: only the second observer hears it
    EXPECT_EQ(log.events.size(), before);
    // The refusal sets the same turn up again, so the last event is throw 1 once more, still Red's
    // and still a human's.
    EXPECT_EQ(second.events.back(), "turn 1 red human");
}

}  // namespace
}  // namespace pucklane::test
