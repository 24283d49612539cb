/*
 * Checks how finished matches are tallied and how the tallies travel with the saved record.
 * countMatch sorts a result by who was played by the computer, and by skill step where exactly one
 * side was; online results come in through countOnline. The saving tests encode a GameInfo, decode
 * it, then edit the archive's record to stand for older and damaged files, which must still load.
 */
#include <gtest/gtest.h>

#include <memory>

#include "record/GameInfo.h"
#include "record/KeyedArchiver.h"
#include "record/MatchResults.h"
#include "record/Plist.h"
#include "record/SavedGameFile.h"

namespace pucklane {
namespace {

TEST(MatchResults, EachFinishedMatchGoesToItsKind) {
    struct Case {
        bool blueComputer, redComputer, blueWon;
        double skill;
    } cases[] = {
        {false, true, true, 0.3},   // the person (Blue) beats the computer at 0.3
        {false, true, false, 0.3},  // and loses to it
        {true, false, true, 0.94},  // the computer plays Blue and wins: a loss at 0.9
        {true, false, false, 1.0},  // the person (Red) wins at 1.0
        {false, false, true, 0.5},  // two people here, Blue wins
        {false, false, false, 0.5}, {false, false, false, 0.5},
        {true, true, true, 0.5},  // nobody's match
    };
    MatchResults r;
    // The wins and losses are the person's, so blueWon means a loss when the computer plays Blue.
    // Skill 0.94 goes to step 9.
    for (const Case& c : cases) r.countMatch(c.blueComputer, c.redComputer, c.blueWon, c.skill);
    r.countOnline(true);
    EXPECT_EQ(r.againstComputer(3).wins, 1);
    EXPECT_EQ(r.againstComputer(3).losses, 1);
    EXPECT_EQ(r.againstComputer(9).losses, 1);
    EXPECT_EQ(r.againstComputer(10).wins, 1);
    // Three sources of skill 0.5 are in the table, two people or two computers playing, and none
    // of them may reach the computer tallies.
    EXPECT_EQ(r.againstComputer(5).wins + r.againstComputer(5).losses, 0);
    EXPECT_EQ(r.blueWinsOnDevice(), 1);
    EXPECT_EQ(r.redWinsOnDevice(), 2);
    EXPECT_EQ(r.online().wins, 1);
    EXPECT_EQ(r.online().losses, 0);
    const std::vector<std::string> lines = r.describe();
    // Unplayed steps get no line: there are three for steps 3, 9 and 10, then one for this device
    // and one for online play.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Computer at 0.3: 1 win, 1 loss");
    EXPECT_EQ(lines[3], "Two players here: Blue 1, Red 2");
    EXPECT_EQ(lines[4], "Online: 1 win, 0 losses");
    EXPECT_EQ(MatchResults{}.describe(), std::vector<std::string>{"No match finished yet"});
}

// A halfway value goes up, so 0.05 becomes step 1 while 0.04 stays at 0. Values outside 0 to 1 end
// at step 0 or 10, and the NaN from 0.0 / 0.0 gives 0, so the result can serve as an index.
TEST(MatchResults, SkillStepsAreTheNearestTenthClamped) {
    EXPECT_EQ(MatchResults::skillStep(0.0), 0);
    EXPECT_EQ(MatchResults::skillStep(0.04), 0);
    EXPECT_EQ(MatchResults::skillStep(0.05), 1);
    EXPECT_EQ(MatchResults::skillStep(0.3), 3);
    EXPECT_EQ(MatchResults::skillStep(-2.0), 0);
    EXPECT_EQ(MatchResults::skillStep(7.0), 10);
    EXPECT_EQ(MatchResults::skillStep(0.0 / 0.0), 0);
}

TEST(MatchResults, SavedWithTheRecordAndMissingKeysReadAsZero) {
    GameInfo gi;
    gi.setAimGuide(true);
    // The condition i != 1 makes Blue win rounds 0 and 2 and lose round 1: two wins and one loss
    // at step 7.
    for (int i = 0; i < 3; ++i) gi.results().countMatch(false, true, i != 1, 0.7);
    gi.results().countMatch(false, false, false, 0.0);
    gi.results().countOnline(false);
    const auto bytes = SavedGameFile::encode(gi);
    const auto back = SavedGameFile::decode(bytes.data(), bytes.size());
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->aimGuide());
    EXPECT_TRUE(back->results() == gi.results());
    EXPECT_EQ(back->results().againstComputer(7).wins, 2);

    // A game saved before these keys existed: the guide off, no matches.
    Plist archive = Plist::fromBinary(bytes.data(), bytes.size());
    plist_t record = Plist::at(Plist::item(archive.node(), "$objects"), 1);
    for (const char* key : {"aimGuide", "winsAgainstComputer", "lossesAgainstComputer",
                            "blueWinsOnDevice", "redWinsOnDevice", "onlineWins", "onlineLosses"}) {
        // Removing a key that isn't there would change nothing and prove nothing, so each must be
        // present in what encode wrote.
        ASSERT_NE(Plist::item(record, key), nullptr) << key;
        plist_dict_remove_item(record, key);
    }
    const auto old = archive.toBinary();
    const auto fromOld = SavedGameFile::decode(old.data(), old.size());
    ASSERT_TRUE(fromOld);
    EXPECT_FALSE(fromOld->aimGuide());
    EXPECT_TRUE(fromOld->results().empty());

    // Negative or short tables are absorbed: zero counts, the rest kept.
    record = Plist::at(Plist::item(archive.node(), "$objects"), 1);
    plist_dict_set_item(record, "onlineWins", plist_copy(Plist::integer(-5).node()));
    // Counts are four little-endian bytes each. The first four give 7 for step 0; the two left
    // over are no whole count, so step 1 reads as 0.
    const std::uint8_t shortTable[] = {7, 0, 0, 0, 1, 0};
    plist_dict_set_item(record, "winsAgainstComputer",
                        plist_copy(Plist::data(shortTable, sizeof shortTable).node()));
    const auto odd = archive.toBinary();
    const auto fromOdd = SavedGameFile::decode(odd.data(), odd.size());
    ASSERT_TRUE(fromOdd);
    EXPECT_EQ(fromOdd->results().online().wins, 0);
    EXPECT_EQ(fromOdd->results().againstComputer(0).wins, 7);
    EXPECT_EQ(fromOdd->results().againstComputer(1).wins, 0);
}

}  // namespace
}  // namespace pucklane
