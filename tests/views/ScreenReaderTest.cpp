#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "GameScreenFixture.h"
#include "platform/Switch.h"
#include "views/Announcer.h"
#include "views/InfoViewController.h"

namespace pucklane::test {
namespace {

bool contains(const std::vector<std::string>& said, const std::string& part) {
    return std::any_of(said.begin(), said.end(),
                       [&](const std::string& s) { return s.find(part) != std::string::npos; });
}

// What a screen reader hears of a match: turns, refusals, fouls and each
// round's score with the totals, in words.
class ScreenReaderTest : public GameScreenFixture {};

TEST_F(ScreenReaderTest, TheMatchInWords) {
    gi->setCurrentPuck(5);  // the round's last two throws
    build();
    const auto& said = screen->announcer().said();
    EXPECT_EQ(said.back(), "Red's turn.");
    board().dragPuck({0.5f, 5.6f});
    board().throwPuck({0.0f, -0.2f});
    EXPECT_EQ(said.back(), "Too slow: throw again.");
    board().dragPuck({0.5f, 5.6f});
    board().throwPuck({0.0f, -1.5f});  // short of the foul line
    for (int i = 0; i < 1000 && board().whoseTurn() == PuckColor::Red; ++i) app->advanceTime(0.02);
    EXPECT_TRUE(contains(said, "Foul: Red's puck")) << said.back();
    EXPECT_EQ(said.back(), "Blue's turn.");
    board().dragPuck({0.5f, 5.6f});
    board().throwPuck({3.0f, -3.0f});  // off the side, the round's last
    for (int i = 0; i < 2000 && !contains(said, "End of the round"); ++i) app->advanceTime(0.02);
    EXPECT_TRUE(contains(said, "Blue's puck went off the board."));
    EXPECT_TRUE(contains(
        said, "End of the round: Blue scores 0 points, Red 0 points. Totals: Blue 0, Red 0."));
}

TEST_F(ScreenReaderTest, SettingsAsLabelledControlsTheFormCanWork) {
    InfoViewController settings(*gi, [](View&) {});
    const std::string json = settings.describeControls();
    // The match's section first, every setting by its label, the buttons.
    EXPECT_LT(json.find("\"label\":\"Match\""), json.find("\"label\":\"Sound and touch\""));
    for (const char* part :
         {"{\"id\":0,\"label\":\"Blue: computer\",\"kind\":\"switch\",\"value\":0}",
          "\"label\":\"Computer skill\",\"kind\":\"slider\",\"value\":0.3,\"text\":\"0.30\"",
          "\"label\":\"Play to\",\"kind\":\"choice\",\"value\":1,\"options\":[\"11\",\"21\"]",
          "\"label\":\"Larger text\",\"kind\":\"switch\"",
          "\"label\":\"Resume\",\"kind\":\"button\"",
          "\"label\":\"New game\",\"kind\":\"button\""}) {
        EXPECT_NE(json.find(part), std::string::npos) << part << "\n" << json;
    }
    EXPECT_TRUE(settings.setFromPage(0, 1));
    EXPECT_TRUE(gi->isBlueComputer());
    EXPECT_TRUE(settings.setFromPage(2, 0.75));
    EXPECT_EQ(gi->aiDifficulty(), 0.75);
    EXPECT_NE(settings.describeControls().find("\"text\":\"0.75\""), std::string::npos);
    EXPECT_FALSE(settings.setFromPage(99, 1));
}

}  // namespace
}  // namespace pucklane::test
