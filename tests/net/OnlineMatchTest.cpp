#include <gtest/gtest.h>

#include "net/OnlineMatch.h"
#include "tools/SeatEngine.h"

namespace pucklane::net {
namespace {

// Plays a whole match on the rules alone, each throw by the engine, as two
// headless devices would through a server.
TEST(OnlineMatch, EngineThrowsAreAcceptedToTheEndOfAMatch) {
    RoomSettings settings;
    settings.target = 11;
    OnlineMatch match(settings);
    SeatEngine engine(SeatEngine::Bot::Computer, 0.5);
    int throws = 0;
    while (match.phase() != OnlineMatch::Phase::Over && throws < 2000) {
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

}  // namespace
}  // namespace pucklane::net
