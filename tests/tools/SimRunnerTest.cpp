#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/SimRunner.h"

namespace pucklane {
namespace {

// Runs the runner with a trace into memory.
std::string trace(SimRunner::Options options) {
    char* buffer = nullptr;
    std::size_t size = 0;
    FILE* out = open_memstream(&buffer, &size);
    options.trace = out;
    options.diagnostics = nullptr;
    SimRunner(options).run();
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        out.push_back(text.substr(start, end - start));
    }
    return out;
}

TEST(SimRunner, SameSeedSameMatch) {
    SimRunner::Options options;
    options.seed = 5;
    options.points = 11;
    const std::string first = trace(options);
    EXPECT_EQ(trace(options), first);
    options.seed = 6;
    EXPECT_NE(trace(options), first);
}

TEST(SimRunner, TraceEventsAndNumbering) {
    SimRunner::Options options;
    options.seed = 3;
    options.matches = 2;
    options.points = 11;
    const std::vector<std::string> events = lines(trace(options));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().rfind("{\"event\":\"throw\",\"match\":1,\"round\":1,\"turn\":0,"
                                   "\"side\":\"blue\",\"puck\":0,\"from\":[",
                                   0),
              0u)
        << events.front();
    int throwsInRound = 0, round = 1, match = 1, matches = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const std::string& e = events[i];
        const std::string where = "\"match\":" + std::to_string(match) + ",\"round";
        if (e.rfind("{\"event\":\"throw\"", 0) == 0) {
            EXPECT_NE(e.find(where + "\":" + std::to_string(round) +
                             ",\"turn\":" + std::to_string(throwsInRound) + ","),
                      std::string::npos)
                << e;
            EXPECT_NE(e.find(",\"ticks\":"), std::string::npos);
            ++throwsInRound;
        } else if (e.rfind("{\"event\":\"round\"", 0) == 0) {
            EXPECT_EQ(throwsInRound, 8) << e;
            EXPECT_NE(e.find(where + "\":" + std::to_string(round) + ","), std::string::npos) << e;
            EXPECT_NE(e.find("\"nextStarter\":"), std::string::npos);
            throwsInRound = 0;
            ++round;
        } else if (e.rfind("{\"event\":\"match\"", 0) == 0) {
            EXPECT_NE(e.find(where + "s\":" + std::to_string(round - 1) + ","), std::string::npos)
                << e;
            ASSERT_GT(i, 0u);
            EXPECT_EQ(events[i - 1].rfind("{\"event\":\"round\"", 0), 0u);
            ++matches;
            ++match;
            round = 1;
        } else {
            EXPECT_EQ(e.rfind("{\"event\":\"refused\"", 0), 0u) << e;
        }
    }
    EXPECT_EQ(matches, 2);
    EXPECT_EQ(events.back().rfind("{\"event\":\"match\",\"match\":2,", 0), 0u);
}

TEST(SimRunner, StopsAfterTheRequestedEvent) {
    SimRunner::Options options;
    options.seed = 9;
    options.throws = 3;
    SimRunner::Result r = SimRunner(options).run();
    EXPECT_EQ(r.throws, 3);
    EXPECT_EQ(r.matches, 0);

    options.throws.reset();
    options.rounds = 2;
    r = SimRunner(options).run();
    EXPECT_EQ(r.rounds, 2);
    EXPECT_EQ(r.throws, 16);
}

}  // namespace
}  // namespace pucklane
