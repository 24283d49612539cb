/*
 * Takes shot logs through encoding and decoding and checks when appending is refused. The first
 * test fills the log held by a game record with two throws around a settings change, decodes its
 * bytes into a second log and compares the two. The second fills a log of its own up to its
 * capacity. Both depend on begin() coming before the first accepted append().
 */
#include <gtest/gtest.h>

#include <cmath>

#include "record/GameInfo.h"
#include "record/SavedGameFile.h"
#include "record/ShotLog.h"

namespace pucklane {
namespace {

ShotLog::Throw someThrow(int puck) {
    ShotLog::Throw t;
    t.puck = puck;
    t.fromX = 0.25f;
    t.fromY = 5.5f;
    t.velocityX = -0.0f;  // the sign must survive
    t.velocityY = -3.125f;
    t.launchClock = 12.34;
    for (int i = 0; i < ShotLog::kPucks; ++i) {
        // The status cycles through 0, 1 and 2, so puck 4 gets 4 % 3 = 1, which the round-trip
        // test looks for.
        t.rest.pucks[static_cast<std::size_t>(i)] = {0.1f * static_cast<float>(i), 0.7f, i % 3};
    }
    // Replaces what the loop stored for puck 0, so it has to come after the loop.
    t.rest.pucks[0] = {-1000.0f, -1000.0f, 2};
    t.rest.blueScore = 3;
    t.rest.redScore = 0;
    t.rest.blueTotal = 7;
    t.rest.redTotal = 11;
    return t;
}

TEST(ShotLogTest, SavedWithTheRecordAndReadBackBitForBit) {
    GameInfo gi;
    EXPECT_TRUE(
        SavedGameFile::decode(SavedGameFile::encode(gi).data(), SavedGameFile::encode(gi).size())
            ->shotLog()
            .entries()
            .empty());
    ShotLog& log = gi.shotLog();
    log.begin(ShotLog::Start::of(gi));
    ASSERT_TRUE(log.append(someThrow(0)));
    ShotLog::Settings changed = ShotLog::Settings::of(gi);
    changed.friction = 0.125;
    changed.bumpers = true;
    ASSERT_TRUE(log.append(changed));
    ASSERT_TRUE(log.append(someThrow(7)));

    const std::vector<std::uint8_t> bytes = log.encode();
    ShotLog back;
    std::string problem;
    ASSERT_EQ(back.decode(bytes.data(), bytes.size(), &problem), ShotLog::DecodeStatus::Ok)
        << problem;
    // Encoding again compares everything the format holds, including fields with no check of their
    // own below.
    EXPECT_EQ(back.encode(), bytes);
    ASSERT_EQ(back.entries().size(), 3u);
    // The settings change takes an entry but is not counted as a throw, so the second throw is at
    // index 2.
    EXPECT_EQ(back.throwCount(), 2u);
    EXPECT_TRUE(back.currentSettings() == changed);
    const ShotLog::Throw& t = back.entries()[2].shot;
    EXPECT_EQ(t.puck, 7);
    // An equality check would not do here, since -0.0f == 0.0f is true.
    EXPECT_TRUE(std::signbit(t.velocityX));
    EXPECT_EQ(t.launchClock, 12.34);
    EXPECT_EQ(t.rest.pucks[4].status, 1);
    EXPECT_EQ(t.rest.redTotal, 11);

    // A new match empties it.
    gi.resetMatch();
    EXPECT_FALSE(gi.shotLog().started());
}

TEST(ShotLogTest, AFullLogTakesNoMore) {
    GameInfo gi;
    ShotLog log;
    EXPECT_FALSE(log.append(someThrow(0)));  // not begun
    log.begin(ShotLog::Start::of(gi));
    for (std::size_t i = 0; i < ShotLog::kMaxEntries; ++i) ASSERT_TRUE(log.append(someThrow(0)));
    EXPECT_FALSE(log.append(someThrow(0)));
    const std::vector<std::uint8_t> bytes = log.encode();
    // Even a log with kMaxEntries throws has to stay below the size limit of a saved game.
    EXPECT_LT(bytes.size(), SavedGameFile::kMaxSize);
    ShotLog back;
    EXPECT_EQ(back.decode(bytes.data(), bytes.size(), nullptr), ShotLog::DecodeStatus::Ok);
}

}  // namespace
}  // namespace pucklane
