/*
 * Pins the starting values of a GameInfo, what a match reset clears, and the mapping from the
 * settings table to the record's members. The table test walks settingFields(), changes one field
 * of a new record through the setter for its kind, and compares nine getters with an untouched
 * record. Records are built anew for each case, so a change can't carry over.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>

#include "record/GameInfo.h"

namespace pucklane {
namespace {

// Comparing bits tells 0.0 from -0.0, which == treats as equal.
std::uint64_t bitsOf(double d) {
    std::uint64_t b = 0;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

TEST(GameInfo, DefaultsOfAFirstLaunch) {
    const GameInfo r;
    EXPECT_TRUE(r.isRedComputer());
    EXPECT_FALSE(r.isBlueComputer());
    EXPECT_EQ(r.aiDifficulty(), 0.3);
    EXPECT_FALSE(r.bumpers());
    EXPECT_EQ(r.boardHeight(), 1.0);
    EXPECT_EQ(r.friction(), 0.5);
    EXPECT_EQ(r.elasticity(), 0.8);
    EXPECT_EQ(r.gamePoints(), 21);
    EXPECT_TRUE(r.soundOn());
    EXPECT_EQ(r.currentPuck(), 8);
    EXPECT_FALSE(r.blueStarts());
    EXPECT_EQ(r.blueScore(), 0);
    EXPECT_EQ(r.redScore(), 0);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(r.getPuckX(i), -1.0);
        EXPECT_EQ(bitsOf(r.getPuckY(i)), 0u);
    }
}

TEST(GameInfo, ResetMatchKeepsTheSettingsAndTheYs) {
    GameInfo r;
    r.setFriction(0.7);
    r.setSoundOn(false);
    r.setCurrentPuck(3);
    r.setBlueScore(9);
    r.setRedScore(4);
    r.setBlueStarts(true);
    r.setPuckX(2, 0.4);
    r.setPuckY(2, 1.5);
    r.resetMatch();
    EXPECT_EQ(r.currentPuck(), 8);
    EXPECT_EQ(r.blueScore(), 0);
    EXPECT_EQ(r.redScore(), 0);
    EXPECT_FALSE(r.blueStarts());
    EXPECT_EQ(r.getPuckX(2), -1.0);
    EXPECT_EQ(r.getPuckY(2), 1.5);
    EXPECT_EQ(r.friction(), 0.7);
    EXPECT_FALSE(r.soundOn());
}

// Each field reaches its own member: setting one through the table changes
// that getter alone.
TEST(GameInfo, SettingFieldsReachTheirOwnMembers) {
    std::set<std::string> keys;
    for (const SettingField& f : GameInfo::settingFields()) {
        keys.insert(f.key);
        GameInfo r;
        // The new value must differ from the default or the checks below can't see it: a flag is
        // inverted, 0.0625 is none of 0.3, 1.0, 0.5 and 0.8, and 11 is not 21.
        switch (f.kind) {
            case SettingField::Kind::Flag:
                r.setFlag(f, !r.flag(f));
                break;
            case SettingField::Kind::Position:
                r.setPosition(f, 0.0625);
                break;
            case SettingField::Kind::Target:
                r.setTarget(f, 11);
                break;
        }
        const GameInfo d;
        const std::string k = f.key;
        // Both sides are booleans: whether this getter changed, and whether the key names it. For
        // the key "friction" the friction line compares true with true and the other eight false
        // with false.
        EXPECT_EQ(r.isRedComputer() != d.isRedComputer(), k == "isRedComputer") << k;
        EXPECT_EQ(r.isBlueComputer() != d.isBlueComputer(), k == "isBlueComputer") << k;
        EXPECT_EQ(r.aiDifficulty() != d.aiDifficulty(), k == "aiDifficulty") << k;
        EXPECT_EQ(r.bumpers() != d.bumpers(), k == "bumpers") << k;
        EXPECT_EQ(r.boardHeight() != d.boardHeight(), k == "boardHeight") << k;
        EXPECT_EQ(r.friction() != d.friction(), k == "friction") << k;
        EXPECT_EQ(r.elasticity() != d.elasticity(), k == "elasticity") << k;
        EXPECT_EQ(r.gamePoints() != d.gamePoints(), k == "gamePoints") << k;
        EXPECT_EQ(r.soundOn() != d.soundOn(), k == "soundOn") << k;
    }
    // A key listed twice collapses in the set, which then comes out smaller than the table.
    EXPECT_EQ(keys.size(), GameInfo::settingFields().size());
}

}  // namespace
}  // namespace pucklane
