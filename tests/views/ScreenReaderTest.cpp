#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "GameScreenFixture.h"
#include "engine/Scoring.h"
#include "platform/Switch.h"
#include "views/Announcer.h"

namespace pucklane::test {
namespace {

// Looks through the whole list, for phrases that a later one may already have followed; back()
// sees the newest alone.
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
    for (int i = 0; i < 1000 && board().match().whoseTurn() == PuckColor::Red; ++i)
        app->advanceTime(0.02);
    EXPECT_TRUE(contains(said, "Red's puck stopped short, removed. Nobody scores this round yet."))
        << said.back();
    EXPECT_EQ(said.back(), "Blue's turn.");
    board().dragPuck({0.5f, 5.6f});
    board().throwPuck({3.0f, -3.0f});  // off the side, the round's last
    for (int i = 0; i < 2000 && !contains(said, "End of the round"); ++i) app->advanceTime(0.02);
    EXPECT_TRUE(contains(said, "Blue's puck went off the board."));
    EXPECT_TRUE(contains(
        said, "End of the round: Blue scores 0 points, Red 0 points. Totals: Blue 0, Red 0."));
}

// Where a puck that stays in play stopped: its zone, and whether it lies
// ahead of or behind the other side's front puck, as the board has them.
TEST_F(ScreenReaderTest, WhereEachPuckStopped) {
    build();
    const auto& said = screen->announcer().said();
    int thrown = -1;
    auto throwAndWait = [&](PuckColor side) {
        thrown = board().match().activePuckIndex();
        board().dragPuck({0.5f, 5.6f});
        board().throwPuck({0.0f, -3.3f});
        for (int i = 0; i < 2000 && board().match().whoseTurn() == side; ++i)
            app->advanceTime(0.02);
        return said[said.size() - 2];  // the throw's sentence, before the next turn's
    };
    const std::string blue = throwAndWait(PuckColor::Blue);
    const int bluePuck = thrown;
    const double blueY = static_cast<double>(puck(bluePuck).getLocation().y);
    ASSERT_EQ(puck(bluePuck).status(), PuckStatus::InPlay) << blue;
    EXPECT_EQ(blue, "Blue's puck is in the " + std::to_string(zonePoints(blueY)) +
                        " zone. This round: Blue " + std::to_string(board().match().blueScore()) +
                        ", Red 0.");
    const std::string red = throwAndWait(PuckColor::Red);
    const Puck& redPuck = puck(thrown);
    ASSERT_EQ(redPuck.status(), PuckStatus::InPlay) << red;
    const double redY = static_cast<double>(redPuck.getLocation().y);
    EXPECT_EQ(
        red.rfind("Red's puck is in the " + std::to_string(zonePoints(redY)) + " zone, " +
                      (redY < static_cast<double>(puck(bluePuck).getLocation().y) ? "ahead of"
                                                                                  : "behind") +
                      " Blue's front puck.",
                  0),
        0u)
        << red;
}

// R says the last sentence again; S the score as it stands.
TEST_F(ScreenReaderTest, KeysRepeatAndSayTheScore) {
    gi->setBlueScore(5);
    gi->setRedScore(2);
    build();
    const auto& said = screen->announcer().said();
    const std::size_t before = said.size();
    app->pressKey(Key::R);
    ASSERT_EQ(said.size(), before + 1);
    EXPECT_EQ(said.back(), "Blue's turn.");
    app->pressKey(Key::S);
    EXPECT_EQ(said.back(), "Totals: Blue 5, Red 2. Nobody scores this round yet.");
    app->pressKey(Key::R);
    EXPECT_EQ(said.back(), "Totals: Blue 5, Red 2. Nobody scores this round yet.");
}

// A whole seeded match between two computers: every throw is placed in
// words, every round's score and totals are said as the board closes it,
// and the result last.
TEST_F(ScreenReaderTest, AWholeMatchInWords) {
    struct Rounds : BoardObserver {
        std::vector<std::string> expected;
        int throws = 0;
        void throwFinished(const Board&) override { ++throws; }
        void roundEnded(const Board& b, int blue, int red, bool) override {
            expected.push_back("End of the round: Blue scores " + std::to_string(blue) +
                               (blue == 1 ? " point" : " points") + ", Red " + std::to_string(red) +
                               (red == 1 ? " point" : " points") + ". Totals: Blue " +
                               std::to_string(b.match().blueTotal()) + ", Red " +
                               std::to_string(b.match().redTotal()) + ".");
        }
    } rounds;
    gi->setIsBlueComputer(true);
    gi->setIsRedComputer(true);
    gi->setGamePoints(11);
    build();
    board().addObserver(&rounds);
    const auto& said = screen->announcer().said();
    for (int i = 0; i < 200000 && !contains(said, "wins the match"); ++i) app->advanceTime(0.02);
    ASSERT_TRUE(contains(said, "wins the match"));
    std::vector<std::string> roundEnds;
    int placed = 0;
    for (const std::string& s : said) {
        if (s.rfind("End of the round", 0) == 0) roundEnds.push_back(s);
        if (s.find("'s puck ") != std::string::npos) ++placed;
    }
    EXPECT_EQ(roundEnds, rounds.expected);
    EXPECT_EQ(placed, rounds.throws);
    const auto result = std::find_if(said.begin(), said.end(), [](const std::string& s) {
        return s.find("wins the match") != std::string::npos;
    });
    EXPECT_EQ(*(result - 1), rounds.expected.back());
    board().removeObserver(&rounds);
}

}  // namespace
}  // namespace pucklane::test
