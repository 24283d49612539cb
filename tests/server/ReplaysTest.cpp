// What the server takes as a shared replay: a finished match's log that
// plays on the engine as it says, and nothing else.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>

#include "../FinishedMatchLog.h"
#include "net/SharedReplay.h"
#include "server/Replays.h"

namespace pucklane {
namespace {

// Applies one change to a finished match's log, so that a case differs from a good replay in that
// change alone.
ShotLog changed(std::function<void(ShotLog&)> change) {
    ShotLog log = finishedMatchLog();
    change(log);
    return log;
}

// Keeps the first throws entries of a log, taking the shot of each, so those entries have to be
// throws and not settings changes. With 0 it gives a log that is begun but empty; with one less
// than the full count it gives a match that lacks its last throw.
ShotLog rebuilt(const ShotLog& from, std::size_t throws) {
    ShotLog log;
    log.begin(from.start());
    for (std::size_t i = 0; i < throws; ++i) log.append(from.entries()[i].shot);
    return log;
}

TEST(SharedReplay, AFinishedMatchIsTakenAndReadBack) {
    const ShotLog log = finishedMatchLog();
    ASSERT_GT(log.throwCount(), 16u);
    const std::string body = net::sharedReplayBody(log);
    EXPECT_LT(body.size(), net::kMaxSharedReplayBytes);
    EXPECT_EQ(server::checkReplay(body), "");
    std::string problem;
    const auto back = server::readSharedReplay(body, problem);
    ASSERT_TRUE(back.has_value()) << problem;
    EXPECT_EQ(back->encode(), log.encode());
    // Kept as the log writes it anew: fields the server doesn't know, in
    // front of the log or after it, are not.
    for (const std::string& padded :
         {"{\"pad\":\"" + std::string(30000, 'x') + "\"," + body.substr(1),
          body.substr(0, body.size() - 1) + ",\"pad\":[1,2,3]}"}) {
        std::string kept;
        EXPECT_EQ(server::checkReplay(padded, &kept), "");
        EXPECT_EQ(kept, body);
    }
    // The server's HTTP test posts this body.
    if (const char* out = std::getenv("PUCKLANE_WRITE_REPLAY_FIXTURE")) {
        std::ofstream(out, std::ios::binary) << body;
    }
}

TEST(SharedReplay, WhatIsNotAFinishedMatchIsRefused) {
    const ShotLog good = finishedMatchLog();
    const std::size_t n = good.throwCount();
    struct Case {
        const char* what;
        std::string body;
        const char* why;  // the start of the server's answer
    };
    // Each body is meant to fail at one particular check. The last one is 70 * 1024 = 71680
    // spaces, above the limit of 65536 bytes and not JSON either, so its expected answer shows
    // that the size is judged before the content.
    const Case cases[] = {
        {"not JSON", "{", "not a JSON object"},
        {"an array", "[1]", "not a JSON object"},
        {"another version", R"({"version":2,"log":"AAAA"})", "unknown version"},
        {"no log", R"({"version":1})", "no log"},
        {"not base64", R"({"version":1,"log":"@@@@"})", "no log"},
        {"unpadded", R"({"version":1,"log":"AAA"})", "no log"},
        {"a damaged log", R"({"version":1,"log":"AAAAAAAA"})", "the log can't be read"},
        {"no throws", net::sharedReplayBody(rebuilt(good, 0)), "no throws"},
        {"a match not ended", net::sharedReplayBody(rebuilt(good, n - 1)),
         "the match does not end"},
        {"a throw after the end",
         net::sharedReplayBody(changed([&](ShotLog& l) { l.append(good.entries()[0].shot); })),
         "throw "},
        {"pucks not where they stop", net::sharedReplayBody(changed([](ShotLog& l) {
             // entries() gives read-only access, hence the cast to alter an entry in place. Index
             // 3 is throw 4 in the answer, which counts from 1.
             auto& e = const_cast<ShotLog::Entry&>(l.entries()[3]);
             e.shot.rest.pucks[0].x += 0.01f;
         })),
         "throw 4: the pucks don't stop"},
        {"the wrong puck", net::sharedReplayBody(changed([](ShotLog& l) {
             auto& e = const_cast<ShotLog::Entry&>(l.entries()[1]);
             // The remainder keeps the number within 0 to 7, with 7 becoming 0, so the replay is
             // refused for naming the wrong puck and not for a number out of range.
             e.shot.puck = (e.shot.puck + 1) % 8;
         })),
         "throw 2: not the puck"},
        {"a throw sliding for ever", net::sharedReplayBody(changed([](ShotLog& l) {
             auto& e = const_cast<ShotLog::Entry&>(l.entries()[0]);
             e.shot.velocityY = -1.0e6f;
         })),
         "throw 1: not the puck"},
        {"over 64 KiB", std::string(70 * 1024, ' '), "a replay is at most 64 KiB"},
    };
    for (const Case& c : cases) {
        const std::string why = server::checkReplay(c.body);
        // rfind with position 0 can match only at the start, so this is a prefix test, and the
        // rest of the answer may vary. An accepted body fails it too, because its answer is empty
        // and no expected start is.
        EXPECT_EQ(why.rfind(c.why, 0), 0u) << c.what << ": " << why;
    }
}

}  // namespace
}  // namespace pucklane
