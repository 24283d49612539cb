#include <gtest/gtest.h>

#include <string>

#include "net/Protocol.h"
#include "tools/OnlineRunner.h"

namespace pucklane {
namespace {

std::string lineOf(const std::string& event) {
    const auto m = net::readServerMessage("{\"type\":\"event\",\"seq\":5," + event + "}");
    EXPECT_TRUE(m.has_value()) << event;
    return m ? traceLine(*m) : "?";
}

// An online seat's trace reads as a local run's, line for line, and an event
// not as the protocol has it from the server makes no line (nor a read past
// the end of its arrays).
TEST(OnlineTraceTest, EventsAsALocalRunPrintsThemAndNoLineForMalformedOnes) {
    const std::string pucks = "\"pucks\":[[0.5,0.25,1],[0.125,6,0]]";
    const std::string throwFields =
        "\"event\":\"throw\",\"match\":1,\"round\":2,\"turn\":3,\"side\":\"red\",\"puck\":5,"
        "\"ticks\":80,\"blueScore\":1,\"redScore\":2,\"blueTotal\":3,\"redTotal\":4,";
    const struct {
        std::string event;
        const char* line;
    } cases[] = {
        {throwFields + "\"from\":[0.5,5.6],\"velocity\":[0.1,-3]," + pucks,
         "{\"event\":\"throw\",\"match\":1,\"round\":2,\"turn\":3,\"side\":\"red\",\"puck\":5,"
         "\"from\":[0.5,5.5999999],\"velocity\":[0.100000001,-3],\"ticks\":80,"
         "\"pucks\":[[0.5,0.25,1],[0.125,6,0]],\"blueScore\":1,\"redScore\":2,\"blueTotal\":3,"
         "\"redTotal\":4}"},
        {"\"event\":\"round\",\"match\":1,\"round\":2,\"blueScore\":3,\"redScore\":0,"
         "\"blueTotal\":9,\"redTotal\":4,\"nextStarter\":\"blue\"",
         "{\"event\":\"round\",\"match\":1,\"round\":2,\"blueScore\":3,\"redScore\":0,"
         "\"blueTotal\":9,\"redTotal\":4,\"nextStarter\":\"blue\"}"},
        {"\"event\":\"match\",\"match\":1,\"rounds\":6,\"winner\":\"red\",\"blueTotal\":9,"
         "\"redTotal\":21",
         "{\"event\":\"match\",\"match\":1,\"rounds\":6,\"winner\":\"red\",\"blueTotal\":9,"
         "\"redTotal\":21}"},
        {"\"event\":\"launch\",\"by\":\"blue\"", ""},
        // Hostile or broken: points of the wrong length, pucks not triples.
        {throwFields + "\"from\":[],\"velocity\":[0.1,-3]," + pucks, ""},
        {throwFields + "\"from\":[0.5],\"velocity\":[0.1,-3]," + pucks, ""},
        {throwFields + "\"from\":[0.5,5.6],\"velocity\":[0.1,-3,7]," + pucks, ""},
        {throwFields + "\"from\":{\"x\":1},\"velocity\":[0.1,-3]," + pucks, ""},
        {throwFields + "\"from\":[0.5,5.6],\"velocity\":[0.1,-3],\"pucks\":[[0.5,0.25]]", ""},
        {throwFields + "\"from\":[0.5,5.6],\"velocity\":[0.1,-3],\"pucks\":{}", ""},
        {throwFields + "\"from\":[0.5,5.6],\"velocity\":[0.1,-3]", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lineOf(c.event), c.line) << c.event;
    }
}

}  // namespace
}  // namespace pucklane
