#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "GameScreenFixture.h"
#include "views/Announcer.h"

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

}  // namespace
}  // namespace pucklane::test
