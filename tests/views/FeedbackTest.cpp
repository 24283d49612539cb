#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BoardTestAccess.h"
#include "GameScreenFixture.h"
#include "views/PlayerFeedback.h"

namespace pucklane::test {
namespace {

// The notes over the board. Blue (human) throws first from (0.5, 5.6).
class FeedbackTest : public GameScreenFixture {
  protected:
    std::vector<std::string> notes() { return screen->feedback()->notes(); }
    bool showing(const std::string& text) {
        const std::vector<std::string> n = notes();
        return std::find(n.begin(), n.end(), text) != n.end();
    }
    // Runs the virtual clock until `text` shows; false after `limit` seconds.
    bool waitFor(const std::string& text, double limit) {
        for (double t = 0.0; t < limit; t += 0.02) {
            if (showing(text)) return true;
            app->advanceTime(0.02);
        }
        return showing(text);
    }
    void throwBlue(BoardPoint from, BoardPoint velocity) {
        board().dragPuck(from);
        board().throwPuck(velocity);
    }
};

// Each note stays fully shown for 3 s, time to read it, then fades.
TEST_F(FeedbackTest, TapOnBluesPuckSaysTooSlowAndNotesStayToBeRead) {
    build();
    app->advanceTime(2.95);
    EXPECT_EQ(notes(), std::vector<std::string>{"Blue's turn"});
    app->advanceTime(0.5);  // the turn's own note has gone
    ASSERT_TRUE(notes().empty());
    const Point p = onScreen({0.5f, 5.6f});
    app->touchDown(p, app->now());
    app->touchUp(p, app->now());
    EXPECT_EQ(notes(), std::vector<std::string>{"Too slow"});
    // The same turn again, not announced twice; the puck can be grabbed again.
    EXPECT_TRUE(puck(0).bigView() != nullptr);
    EXPECT_FALSE(board().animatingPucks());
    app->advanceTime(2.95);
    EXPECT_EQ(notes(), std::vector<std::string>{"Too slow"});
    app->advanceTime(0.5);
    EXPECT_TRUE(notes().empty());
}

// "Keep notes on screen": a note stays until the next throw, however long.
TEST_F(FeedbackTest, KeptNotesStayUntilTheNextThrow) {
    gi->setKeepNotes(true);
    build();
    app->advanceTime(60.0);
    EXPECT_EQ(notes(), std::vector<std::string>{"Blue's turn"});
    throwBlue({0.5f, 5.6f}, {0.0f, -1.5f});  // rests short of the foul line
    EXPECT_TRUE(notes().empty());            // the throw takes the turn's note away
    ASSERT_TRUE(waitFor("Red's turn", 20.0));
    app->advanceTime(60.0);
    EXPECT_TRUE(showing("Foul"));
    EXPECT_TRUE(showing("Red's turn"));
    board().dragPuck({0.5f, 5.6f});
    board().throwPuck({0.0f, -1.5f});
    EXPECT_TRUE(notes().empty());
}

TEST_F(FeedbackTest, EachRefusalAndTurnSaysWhat) {
    build();
    EXPECT_EQ(notes(), std::vector<std::string>{"Blue's turn"});
    throwBlue({0.5f, 2.4f}, {0.0f, -3.0f});
    // In the turn's note's place, which is not said again for the same turn.
    EXPECT_EQ(notes(), std::vector<std::string>{"Released past the line"});

    gi->setIsBlueComputer(true);
    build();
    EXPECT_EQ(notes(), std::vector<std::string>{"Computer"});
}

TEST_F(FeedbackTest, FoulAndOffAreMarked) {
    build();
    throwBlue({0.5f, 5.6f}, {0.0f, -1.5f});  // rests short of the foul line
    EXPECT_TRUE(waitFor("Foul", 5.0));
    // Red's turn comes round; Red throws off the side.
    EXPECT_TRUE(waitFor("Red's turn", 5.0));
    throwBlue({0.5f, 5.6f}, {3.0f, -3.0f});
    EXPECT_TRUE(waitFor("Off", 2.0));
}

TEST_F(FeedbackTest, HintShowsUntilTheFirstThrowThatCounts) {
    build();
    int accepted = 0;
    screen->showHintUntilFirstThrow([&] { ++accepted; });
    EXPECT_TRUE(screen->feedback()->isHintShown());
    throwBlue({0.5f, 5.6f}, {0.0f, -0.2f});  // refused: the hint stays
    EXPECT_TRUE(screen->feedback()->isHintShown());
    EXPECT_EQ(accepted, 0);
    throwBlue({0.5f, 5.6f}, {0.0f, -4.0f});
    EXPECT_FALSE(screen->feedback()->isHintShown());
    EXPECT_EQ(accepted, 1);
    // Red's turn: no hint any more.
    ASSERT_TRUE(waitFor("Red's turn", 10.0));
    EXPECT_FALSE(screen->feedback()->isHintShown());
    EXPECT_EQ(accepted, 1);
}

// The round's alert, which the engine takes down within about 2 s, stays
// 5 s to be read; the engine's turns go on meanwhile as they did.
TEST_F(FeedbackTest, TheRoundsAlertStaysToBeRead) {
    gi->setCurrentPuck(6);  // the round's last throw
    build();
    board().dragPuck({0.5f, 5.6f});
    board().throwPuck({0.0f, -1.5f});
    double shown = -1.0;
    for (int i = 0; i < 1000 && shown < 0.0; ++i) {
        app->advanceTime(0.02);
        if (app->alertCount() == 1) shown = app->now();
    }
    ASSERT_GE(shown, 0.0);
    double nextTurn = -1.0;
    while (app->now() < shown + 4.9) {
        app->advanceTime(0.02);
        if (nextTurn < 0.0 && board().match().puckNum() == 0) nextTurn = app->now();
        ASSERT_EQ(app->alertCount(), 1u) << app->now() - shown;
    }
    EXPECT_GE(nextTurn, 0.0);  // the next round began under the alert
    EXPECT_LT(nextTurn - shown, 4.0);
    app->advanceTime(0.2);
    EXPECT_EQ(app->alertCount(), 0u);
}

}  // namespace
}  // namespace pucklane::test
