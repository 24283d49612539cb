#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/MatchSettings.h"
#include "engine/Replay.h"
#include "net/OnlineMatch.h"
#include "net/Protocol.h"
#include "record/GameInfo.h"
#include "tools/SeatEngine.h"

namespace pucklane::net {
namespace {

// Plays a whole match on the engine's rules, each launch chosen by the
// computer, as two headless devices would through a server: the computer at
// 0.5 for Blue, the champion for Red. After every throw the match rebuilt
// from its state (as a device that reconnects, or the server after a
// restart, builds it) is the same match: the next throw ends alike on both.
// The throws, logged, replay on the engine as logged.
TEST(OnlineMatch, AMatchOfEngineThrowsRebuildsFromItsStateAndReplaysAsLogged) {
    RoomSettings settings;
    settings.target = 11;
    settings.friction = 0.0;
    settings.bumpers = true;
    OnlineMatch match(settings);
    const SeatEngine blue(SeatEngine::Bot::Computer, 0.5);
    const SeatEngine red(SeatEngine::Bot::Champion, 0.5);
    GameInfo record;
    record.shotLog().begin(match.logStart());
    int throws = 0;
    while (match.phase() != OnlineMatch::Phase::Over && throws < 2000) {
        const SeatEngine& engine = match.side() == PuckColor::Blue ? blue : red;
        const SeatEngine::Throw t = engine.play(match, static_cast<unsigned>(throws));
        ASSERT_TRUE(t.ok);
        std::optional<OnlineMatch> rebuilt = readState(settings, stateText(match));
        ASSERT_TRUE(rebuilt) << "throw " << throws;
        OnlineMatch::Throw shot, again;
        ASSERT_EQ(match.throwPuck(match.puck(), t.from, t.velocity, &shot), "") << throws;
        ASSERT_EQ(rebuilt->throwPuck(rebuilt->puck(), t.from, t.velocity, &again), "");
        EXPECT_TRUE(shot.rest.sameAs(again.rest)) << "throw " << throws;
        EXPECT_EQ(shot.ticks, again.ticks);
        EXPECT_EQ(stateText(match), stateText(*rebuilt));
        record.shotLog().append(OnlineMatch::logged(shot));
        ++throws;
    }
    EXPECT_EQ(match.phase(), OnlineMatch::Phase::Over);
    EXPECT_TRUE(match.blueTotal() >= 11 || match.redTotal() >= 11);

    Replay replay(record);
    Replay::Step step;
    int replayed = 0;
    while (replay.next(step)) {
        EXPECT_TRUE(step.endedAsLogged) << "throw " << replayed;
        ++replayed;
    }
    EXPECT_EQ(replayed, throws);
    EXPECT_TRUE(step.change.matchEnded);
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
            EXPECT_TRUE(match.predict(match.puck(), t.from, t.velocity))
                << "friction " << c.friction << ", seed " << seed;
        }
        const double friction = MatchSettings::fromRecord(*match.toRecord()).friction;
        const auto speedOf = [&](double s) {
            OnlineMatch copy = match;
            return copy.throwPuck(match.puck(), from, BoardPoint{0.0f, static_cast<float>(-s)},
                                  nullptr);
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
