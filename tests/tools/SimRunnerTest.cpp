#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <optional>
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
    // The options came by value, so the caller's copy doesn't keep this stream and can be used for
    // another run.
    options.trace = out;
    options.diagnostics = nullptr;
    SimRunner(options).run();
    // The buffer and its size are only dependable after a flush or close, so the text is copied
    // after this line. The memory then belongs to the caller and is freed here.
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

// Returns only lines ended by a newline: "a\nb" gives just "a", and an empty text gives an empty
// list.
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
    options.setSetting("gamePoints", 11);
    const std::string first = trace(options);
    EXPECT_EQ(trace(options), first);
    options.seed = 6;
    // Guards the comparison above: a runner that ignored its seed, or traced nothing, would pass
    // that one but fail here.
    EXPECT_NE(trace(options), first);
}

TEST(SimRunner, TraceEventsAndNumbering) {
    SimRunner::Options options;
    options.seed = 3;
    options.matches = 2;
    options.setSetting("gamePoints", 11);
    const std::vector<std::string> events = lines(trace(options));
    ASSERT_FALSE(events.empty());
    // rfind with position 0 can only match at the very start, so it serves as a "starts with" test
    // here and below.
    EXPECT_EQ(events.front().rfind("{\"event\":\"throw\",\"match\":1,\"round\":1,\"turn\":0,"
                                   "\"side\":\"blue\",\"puck\":0,\"from\":[",
                                   0),
              0u)
        << events.front();
    // These hold the numbers the next event must carry. Matches and rounds count from 1, turns
    // from 0.
    int throwsInRound = 0, round = 1, match = 1, matches = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const std::string& e = events[i];
        // Cut off in the middle of the key on purpose, so that it can be completed to "round" for
        // throws and rounds and to "rounds" for a match's total.
        const std::string where = "\"match\":" + std::to_string(match) + ",\"round";
        if (e.rfind("{\"event\":\"throw\"", 0) == 0) {
            EXPECT_NE(e.find(where + "\":" + std::to_string(round) +
                             ",\"turn\":" + std::to_string(throwsInRound) + ","),
                      std::string::npos)
                << e;
            EXPECT_NE(e.find(",\"ticks\":"), std::string::npos);
            ++throwsInRound;
        } else if (e.rfind("{\"event\":\"round\"", 0) == 0) {
            // A round is eight accepted throws. Refused ones have an event of their own and don't
            // advance the turn.
            EXPECT_EQ(throwsInRound, 8) << e;
            EXPECT_NE(e.find(where + "\":" + std::to_string(round) + ","), std::string::npos) << e;
            EXPECT_NE(e.find("\"nextStarter\":"), std::string::npos);
            throwsInRound = 0;
            ++round;
        } else if (e.rfind("{\"event\":\"match\"", 0) == 0) {
            // The last round's event has already moved the counter on: after three rounds it
            // stands at 4, and the match must report 3.
            EXPECT_NE(e.find(where + "s\":" + std::to_string(round - 1) + ","), std::string::npos)
                << e;
            // The line before is read next, so there has to be one. A match's end must directly
            // follow the end of its last round.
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

// Per side (0 Blue, 1 Red), how many throws left within 0.01 of the start position along the
// board, and how many throws there were. A skilled computer's launch point
// strays by about 0.001 along the board, an unskilled one's by about 0.06.
struct Steadiness {
    int steady[2] = {0, 0};
    int thrown[2] = {0, 0};
};

Steadiness steadiness(const std::string& text, float startY) {
    Steadiness s;
    for (const std::string& e : lines(text)) {
        if (e.rfind("{\"event\":\"throw\"", 0) != 0) {
            continue;
        }
        // A throw without the red mark counts as Blue's.
        const int side = e.find("\"side\":\"red\"") != std::string::npos ? 1 : 0;
        float x = 0, y = 0;
        const std::size_t from = e.find("\"from\":[");
        // The second coordinate runs along the board and is the one measured; x is read only to
        // get past it.
        EXPECT_EQ(std::sscanf(e.c_str() + from, "\"from\":[%f,%f]", &x, &y), 2) << e;
        ++s.thrown[side];
        if (std::fabs(static_cast<double>(y) - static_cast<double>(startY)) < 0.01) {
            ++s.steady[side];
        }
    }
    return s;
}

TEST(SimRunner, EachSideThrowsWithItsOwnSkill) {
    // `both` is the shared setting, and a side's own value wins over it. In {1.0, 0.0, {}} Blue
    // plays at its own 0.0 while Red falls back on the shared 1.0, so only Red should be steady.
    struct Case {
        std::optional<double> both, blue, red;
        bool blueSkilled, redSkilled;
    };
    // The record's skill is 0.3; Blue throws first, on the turn the board
    // sets up while it is built.
    const Case cases[] = {
        {{}, {}, {}, false, false},   {{}, 1.0, {}, true, false},  {{}, {}, 1.0, false, true},
        {{}, 1.0, 1.0, true, true},   {1.0, 0.0, {}, false, true}, {1.0, {}, 0.0, true, false},
        {0.0, 1.0, 0.0, true, false},
    };
    for (const Case& c : cases) {
        SimRunner::Options options;
        options.seed = 21;
        // Four rounds of eight throws give each side the 16 that are asserted below.
        options.rounds = 4;
        // Left unset when empty, so that the record's own skill applies.
        if (c.both) options.setSetting("aiDifficulty", *c.both);
        options.blueDifficulty = c.blue;
        options.redDifficulty = c.red;
        // The start position is 0.4 short of the 6.0 end, at 5.6.
        const Steadiness s = steadiness(trace(options), static_cast<float>(6.0 - 0.4));
        const bool skilled[2] = {c.blueSkilled, c.redSkilled};
        for (int side : {0, 1}) {  // Blue, Red
            SCOPED_TRACE(::testing::Message()
                         << "both " << c.both.value_or(-1) << " blue " << c.blue.value_or(-1)
                         << " red " << c.red.value_or(-1) << " side " << side);
            ASSERT_EQ(s.thrown[side], 16);
            if (skilled[side]) {
                EXPECT_EQ(s.steady[side], s.thrown[side]);
            } else {
                // An unskilled launch can fall within 0.01 by chance, so fewer than half are
                // allowed, at most 7 of 16, rather than none.
                EXPECT_LT(s.steady[side] * 2, s.thrown[side]);
            }
        }
    }
}

TEST(SimRunner, PerSideSkillsThatAgreeWithTheSharedOnePlayTheSameMatch) {
    SimRunner::Options shared;
    shared.seed = 8;
    shared.setSetting("gamePoints", 11);
    SimRunner::Options perSide = shared;
    shared.setSetting("aiDifficulty", 0.7);
    perSide.blueDifficulty = 0.7;
    perSide.redDifficulty = 0.7;
    EXPECT_EQ(trace(perSide), trace(shared));

    // One side's own setting leaves the other at the shared one.
    shared.blueDifficulty = 0.2;
    perSide.blueDifficulty = 0.2;
    EXPECT_EQ(trace(perSide), trace(shared));

    // The record's champion too.
    shared.setSetting("aiChampion", 1);
    perSide.redChampion = true;
    perSide.redDifficulty = 1.0;
    shared.setSetting("aiDifficulty", 1.0);
    EXPECT_EQ(trace(perSide), trace(shared));
}

// The champion against the slider's end over a few seeded matches to 11,
// opening the first round in half of them.
TEST(SimRunner, ChampionBeatsTheSlidersEndMoreOftenThanNot) {
    long championWins = 0;
    for (bool blue : {true, false}) {
        SimRunner::Options options;
        options.seed = 300;
        options.matches = 8;
        options.setSetting("gamePoints", 11);
        options.blueDifficulty = 1.0;
        options.redDifficulty = 1.0;
        options.blueChampion = blue;
        options.redChampion = !blue;
        const SimRunner::Result r = SimRunner(options).run();
        ASSERT_EQ(r.blueWins + r.redWins, 8);
        championWins += blue ? r.blueWins : r.redWins;
    }
    EXPECT_GT(championWins, 8);
}

TEST(SimRunner, StopsAfterTheRequestedEvent) {
    SimRunner::Options options;
    options.seed = 9;
    options.throws = 3;
    SimRunner::Result r = SimRunner(options).run();
    EXPECT_EQ(r.throws, 3);
    EXPECT_EQ(r.matches, 0);

    // The earlier limit has to go, or the run would stop at three throws, long before two rounds
    // are played.
    options.throws.reset();
    options.rounds = 2;
    r = SimRunner(options).run();
    EXPECT_EQ(r.rounds, 2);
    EXPECT_EQ(r.throws, 16);
}

}  // namespace
}  // namespace pucklane
