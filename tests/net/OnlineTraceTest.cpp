#include <gtest/gtest.h>

#include <string>

#include "net/Protocol.h"
#include "tools/OnlineRunner.h"

namespace pucklane {
namespace {

// An online seat's trace reads as a local run's, line for line: floats with
// nine significant digits, the sides and starters by name, and no line for
// the events a local run has none for.
TEST(OnlineTraceTest, EventsReadAsALocalRunPrintsThem) {
    net::Event shot;
    shot.kind = net::Event::Kind::Throw;
    shot.shot.match = 1;
    shot.shot.round = 2;
    shot.shot.turn = 3;
    shot.shot.side = PuckColor::Red;
    shot.shot.puck = 5;
    shot.shot.from = {0.5f, 5.6f};
    shot.shot.velocity = {0.1f, -3.0f};
    shot.shot.ticks = 80;
    shot.shot.rest.pucks[0] = {0.5f, 0.25f, 1};
    shot.shot.rest.pucks[1] = {0.125f, 6.0f, 0};
    shot.shot.rest.blueScore = 1;
    shot.shot.rest.redScore = 2;
    shot.shot.rest.blueTotal = 3;
    shot.shot.rest.redTotal = 4;

    net::Event round;
    round.kind = net::Event::Kind::Round;
    round.match = 1;
    round.round = 2;
    round.blueScore = 3;
    round.blueTotal = 9;
    round.redTotal = 4;
    round.nextBlueStarts = true;

    net::Event match;
    match.kind = net::Event::Kind::Match;
    match.match = 1;
    match.round = 6;
    match.winner = 1;
    match.blueTotal = 9;
    match.redTotal = 21;

    net::Event left;
    left.kind = net::Event::Kind::Left;

    const struct {
        const net::Event* event;
        const char* line;
    } cases[] = {
        {&shot,
         "{\"event\":\"throw\",\"match\":1,\"round\":2,\"turn\":3,\"side\":\"red\",\"puck\":5,"
         "\"from\":[0.5,5.5999999],\"velocity\":[0.100000001,-3],\"ticks\":80,"
         "\"pucks\":[[0.5,0.25,1],[0.125,6,0],[0,0,0],[0,0,0],[0,0,0],[0,0,0],[0,0,0],[0,0,0]],"
         "\"blueScore\":1,\"redScore\":2,\"blueTotal\":3,\"redTotal\":4}"},
        {&round,
         "{\"event\":\"round\",\"match\":1,\"round\":2,\"blueScore\":3,\"redScore\":0,"
         "\"blueTotal\":9,\"redTotal\":4,\"nextStarter\":\"blue\"}"},
        {&match,
         "{\"event\":\"match\",\"match\":1,\"rounds\":6,\"winner\":\"red\",\"blueTotal\":9,"
         "\"redTotal\":21}"},
        {&left, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(traceLine(*c.event), c.line);
    }
}

}  // namespace
}  // namespace pucklane
