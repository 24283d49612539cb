#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/MatchSettings.h"
#include "net/OnlineMatch.h"
#include "record/GameInfo.h"
#include "tools/SeatEngine.h"

namespace pucklane::net {
namespace {

// Plays a whole match on the rules alone, each throw by the engine, as two
// headless devices would through a server: the computer at 0.5 for Blue, the
// champion for Red.
TEST(OnlineMatch, EngineThrowsAreAcceptedToTheEndOfAMatch) {
    RoomSettings settings;
    settings.target = 11;
    OnlineMatch match(settings);
    const SeatEngine blue(SeatEngine::Bot::Computer, 0.5);
    const SeatEngine red(SeatEngine::Bot::Champion, 0.5);
    int throws = 0;
    while (match.phase() != OnlineMatch::Phase::Over && throws < 2000) {
        const SeatEngine& engine = match.side() == PuckColor::Blue ? blue : red;
        const SeatEngine::Throw t = engine.play(match, static_cast<unsigned>(throws));
        ASSERT_TRUE(t.ok);
        ASSERT_EQ(match.checkLaunch(match.puck(), t.from, t.velocity), "") << "throw " << throws;
        match.applyLaunch(t.from, t.velocity);
        ASSERT_EQ(match.checkRest(match.puck(), t.pucks), "") << "throw " << throws;
        match.applyRest(t.pucks);
        ++throws;
    }
    EXPECT_EQ(match.phase(), OnlineMatch::Phase::Over);
    EXPECT_TRUE(match.blueTotal() >= 11 || match.redTotal() >= 11);
}

// The server's ceiling on launch speed lies above every throw the computer
// makes at its noisiest and the keyboard's full strength, on the slickest and
// the stickiest, shortest and longest boards, and below what would keep the
// other device watching one slide for minutes.
TEST(OnlineMatch, LaunchesAreRefusedOnlyAboveAnyThrowTheGameMakes) {
    struct Case {
        double friction, boardLength;
    };
    const Case cases[] = {{0.0, 0.0}, {0.0, 1.0}, {0.5, 0.5}, {1.0, 0.0}, {1.0, 1.0}};
    for (const Case& c : cases) {
        RoomSettings settings;
        settings.friction = c.friction;
        settings.boardLength = c.boardLength;
        OnlineMatch match(settings);
        const BoardPoint from{0.5f, static_cast<float>(match.boardHeight() - 0.4)};
        const SeatEngine worst(SeatEngine::Bot::Computer, 0.0);
        double fastest = 0.0;
        for (unsigned seed = 0; seed < 12; ++seed) {
            const SeatEngine::Throw t = worst.play(match, seed);
            ASSERT_TRUE(t.ok);
            fastest = std::max(fastest, std::hypot(double{t.velocity.x}, double{t.velocity.y}));
            EXPECT_EQ(match.checkLaunch(match.puck(), t.from, t.velocity), "")
                << "friction " << c.friction << ", seed " << seed;
        }
        const double friction = MatchSettings::fromRecord(*match.toRecord()).friction;
        const auto speedOf = [&](double s) {
            return match.checkLaunch(match.puck(), from, BoardPoint{0.0f, static_cast<float>(-s)});
        };
        // The keyboard's full strength: a little past the far end.
        const double fullStrength = std::sqrt(2.0 * friction * (double{from.y} + 0.2));
        EXPECT_EQ(speedOf(fullStrength), "") << "friction " << c.friction;
        EXPECT_EQ(speedOf(1.1 * fastest), "") << "friction " << c.friction;
        EXPECT_NE(speedOf(49.0), "") << "friction " << c.friction;
        // No slide of 100 seconds (speed / friction) on any board.
        EXPECT_NE(speedOf(100.0 * friction), "") << "friction " << c.friction;
    }
}

}  // namespace
}  // namespace pucklane::net
