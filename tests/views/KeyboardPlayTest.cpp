#include <gtest/gtest.h>

#include <cmath>

#include "GameScreenFixture.h"
#include "engine/BoardObserver.h"
#include "platform/Button.h"
#include "platform/InfoButton.h"
#include "views/BigPuckView.h"
#include "views/KeyboardThrow.h"
#include "views/PlayerFeedback.h"
#include "views/ThrowButtons.h"
#include "views/ThrowKeys.h"

namespace pucklane::test {
namespace {

class MatchEnds final : public BoardObserver {
  public:
    void matchEnded(const Board&) override { ++ended; }
    int ended = 0;
};

// Blue, a person, plays with the keys alone against the computer.
class KeyboardPlayTest : public GameScreenFixture {
  protected:
    void SetUp() override {
        GameScreenFixture::SetUp();
        gi->setIsRedComputer(true);
        gi->setGamePoints(11);
    }
    bool bluesTurn() {
        auto* v = static_cast<BigPuckView*>(board().activePuck().bigView());
        return !board().animatingPucks() && board().match().whoseTurn() == PuckColor::Blue &&
               v->isUserInteractionEnabled() && app->alertCount() == 0;
    }
    // Holds Space for `seconds` and lets go.
    void hold(Key key, double seconds) {
        app->pressKey(key);
        app->advanceTime(seconds);
        app->releaseKey(key);
    }
};

TEST_F(KeyboardPlayTest, MoveKeysMoveThePuckAndAHeldKeyThrowsAsFarAsTheMeterSays) {
    build();
    ASSERT_TRUE(bluesTurn());
    const float x0 = board().activePuck().getLocation().x;
    app->pressKey(Key::A);
    app->pressKey(Key::A, false, true);  // held, repeating
    EXPECT_FLOAT_EQ(board().activePuck().getLocation().x, x0 - 2 * KeyboardThrow::kMoveStep);
    app->pressKey(Key::Space);
    EXPECT_TRUE(screen->keyboardThrow()->isCharging());
    app->pressKey(Key::Right);  // aims
    EXPECT_FLOAT_EQ(board().activePuck().getLocation().x, x0 - 2 * KeyboardThrow::kMoveStep);
    EXPECT_NEAR(screen->keyboardThrow()->aim(), KeyboardThrow::kAimStep, 1e-9);
    app->advanceTime(KeyboardThrow::kFillTime * 0.5);
    EXPECT_NEAR(screen->keyboardThrow()->strength(), 0.5, 0.02);
    // Half strength from y stops halfway to 0.2 past the far end.
    const float y0 = board().activePuck().getLocation().y;
    app->releaseKey(Key::Space);
    EXPECT_TRUE(board().animatingPucks());
    EXPECT_FALSE(screen->keyboardThrow()->isCharging());
    for (int i = 0; i < 500 && board().animatingPucks() && board().activePuck().isMoving(); ++i)
        app->advanceTime(0.02);
    const BoardPoint rest = board().allPucks()[0]->getLocation();
    EXPECT_NEAR(rest.y, y0 - 0.5 * (y0 + 0.2), 0.1);
    EXPECT_GT(rest.x, x0 - 2 * KeyboardThrow::kMoveStep);  // aimed right
}

TEST_F(KeyboardPlayTest, AWholeMatchWithoutPointerOrTouch) {
    MatchEnds ends;
    build().board().addObserver(&ends);
    int throws = 0;
    // Virtual time, bounded: a match to 11 takes a few rounds.
    for (int tick = 0; tick < 200000 && ends.ended == 0; ++tick) {
        if (app->alertCount() > 0) {
            app->pressKey(Key::Enter);  // answers an alert that asks; others wait
            app->releaseKey(Key::Enter);
        }
        if (bluesTurn()) {
            // Aim for the middle of the far zones, from where the puck lies.
            const double y = board().activePuck().getLocation().y;
            const double s = (y - 0.3) / (y + 0.2);
            hold(Key::Space, s * KeyboardThrow::kFillTime);
            ++throws;
        }
        app->advanceTime(0.05);
    }
    EXPECT_EQ(ends.ended, 1);
    EXPECT_GE(throws, 4);
    board().removeObserver(&ends);
}

// Strength in steps: each press of Up or Down moves it one step, and
// Space throws at once with it, the key never held.
TEST_F(KeyboardPlayTest, AWholeMatchWithStrengthInStepsAndNoHeldKey) {
    MatchEnds ends;
    build().board().addObserver(&ends);
    KeyboardThrow& keys = *screen->keyboardThrow();
    int throws = 0;
    int scored = 0;
    for (int tick = 0; tick < 200000 && ends.ended == 0; ++tick) {
        if (app->alertCount() > 0) {
            app->pressKey(Key::Enter);
            app->releaseKey(Key::Enter);
        }
        if (bluesTurn()) {
            const float y = board().activePuck().getLocation().y;
            // The far zones' middle: strength (y - 0.3) / (y + 0.2), in whole steps.
            const double want = (y - 0.3) / (y + 0.2);
            app->pressKey(Key::Up);  // the first press shows the meter
            EXPECT_TRUE(keys.isStrengthSet());
            for (int i = 0; i < 60 && keys.strength() + 1e-9 < want; ++i) app->pressKey(Key::Up);
            for (int i = 0; i < 60 && keys.strength() - 1e-9 > want; ++i) app->pressKey(Key::Down);
            EXPECT_NEAR(keys.strength(), want, KeyboardThrow::kStrengthStep);
            app->pressKey(Key::Space);  // thrown on the press
            EXPECT_TRUE(board().animatingPucks());
            EXPECT_FALSE(keys.isCharging());
            app->releaseKey(Key::Space);
            ++throws;
            const int puck = board().match().activePuckIndex();
            for (int i = 0; i < 2000 && board().activePuck().isMoving(); ++i)
                app->advanceTime(0.02);
            const float rest = board().allPucks()[static_cast<std::size_t>(puck)]->getLocation().y;
            scored += rest > 0.0f && rest < 0.6f;  // in the 2 or 3 zone, or ahead of it
        }
        app->advanceTime(0.05);
    }
    EXPECT_EQ(ends.ended, 1);
    EXPECT_GE(throws, 4);
    // Throws set by steps land where they were meant to, but for those the
    // computer's pucks were in the way of.
    EXPECT_GE(scored * 3, throws * 2);
    board().removeObserver(&ends);
}

TEST_F(KeyboardPlayTest, ChosenKeysWorkTheThrowAndTheDefaultsNoLonger) {
    PlayControls& c = gi->controls();
    ThrowKeys::assign(c, ThrowKeys::Action::Stronger, keyOffset(Key::A, 'W' - 'A'));
    ThrowKeys::assign(c, ThrowKeys::Action::Throw, Key::Up);  // was Stronger's: no key twice
    EXPECT_EQ(ThrowKeys::keyFor(c, ThrowKeys::Action::Stronger), keyOffset(Key::A, 'W' - 'A'));
    EXPECT_EQ(ThrowKeys::keyFor(c, ThrowKeys::Action::Throw), Key::Up);
    ThrowKeys::assign(c, ThrowKeys::Action::Weaker, Key::Tab);  // never: Tab moves the focus
    EXPECT_EQ(ThrowKeys::keyFor(c, ThrowKeys::Action::Weaker), Key::Down);
    build();
    ASSERT_TRUE(bluesTurn());
    KeyboardThrow& keys = *screen->keyboardThrow();
    app->pressKey(Key::Space);  // no longer Throw's
    EXPECT_FALSE(keys.isCharging());
    EXPECT_FALSE(board().animatingPucks());
    app->pressKey(keyOffset(Key::A, 'W' - 'A'));
    app->pressKey(keyOffset(Key::A, 'W' - 'A'));
    EXPECT_NEAR(keys.strength(), 0.5 + KeyboardThrow::kStrengthStep, 1e-9);
    app->pressKey(Key::Up);
    EXPECT_TRUE(board().animatingPucks());
}

TEST_F(KeyboardPlayTest, ThrowByButtonsThrowsWithTapsOnly) {
    EXPECT_EQ(build().throwButtons(), nullptr);  // off unless chosen
    gi->controls().setThrowByButtons(true);
    build();
    ThrowButtons* buttons = screen->throwButtons();
    ASSERT_NE(buttons, nullptr);
    ASSERT_TRUE(bluesTurn());
    EXPECT_FALSE(buttons->isHidden());
    auto tap = [&](ThrowButtons::Index i) {
        const Rect r = buttons->button(i)->convertRectToWindow(buttons->button(i)->bounds());
        EXPECT_GE(r.size.height, 44.0f);
        EXPECT_GE(r.size.width, 44.0f);
        EXPECT_LE(r.maxX(), app->window().bounds().maxX());
        app->touchDown(Point{r.midX(), r.midY()}, app->now());
        app->touchUp(Point{r.midX(), r.midY()}, app->now());
    };
    const BoardPoint at = board().activePuck().getLocation();
    tap(ThrowButtons::Stronger);  // shows the meter at the last throw's strength
    tap(ThrowButtons::Stronger);
    tap(ThrowButtons::Stronger);
    tap(ThrowButtons::Weaker);
    tap(ThrowButtons::AimLeft);
    KeyboardThrow& keys = *screen->keyboardThrow();
    EXPECT_NEAR(keys.strength(), 0.5 + KeyboardThrow::kStrengthStep, 1e-9);
    EXPECT_NEAR(keys.aim(), -KeyboardThrow::kAimStep, 1e-9);
    EXPECT_FALSE(board().animatingPucks());
    tap(ThrowButtons::Throw);
    EXPECT_TRUE(board().animatingPucks());
    EXPECT_TRUE(buttons->isHidden());
    app->advanceTime(0.5);
    const BoardPoint now = board().allPucks()[0]->getLocation();
    EXPECT_LT(now.y, at.y);  // up the board
    EXPECT_LT(now.x, at.x);  // and to the left
}

TEST_F(KeyboardPlayTest, TheHintNamesTheKeysOnceAKeyIsPressed) {
    ThrowKeys::assign(gi->controls(), ThrowKeys::Action::Stronger, keyOffset(Key::A, 'W' - 'A'));
    build().showHintUntilFirstThrow({});
    PlayerFeedback& feedback = *screen->feedback();
    ASSERT_TRUE(feedback.isHintShown());
    EXPECT_EQ(feedback.hintText().rfind("Drag", 0), 0u);
    app->pressKey(Key::Left);
    EXPECT_EQ(feedback.hintText().rfind("W and Down set the strength, Left and Right aim", 0), 0u)
        << feedback.hintText();
    gi->controls().setThrowByButtons(true);
    app->touchDown(Point{2.0f, 300.0f}, app->now());  // a touch: no longer a key
    app->touchUp(Point{2.0f, 300.0f}, app->now());
    build().showHintUntilFirstThrow({});
    EXPECT_NE(screen->feedback()->hintText().find("tap Throw"), std::string::npos);
}

TEST_F(KeyboardPlayTest, TabReachesTheInfoButtonAndSpaceWorksIt) {
    build();
    app->pressKey(Key::Tab);
    EXPECT_EQ(app->focusedView(), screen->infoButton());
    app->pressKey(Key::Space);
    EXPECT_EQ(infoPresses, 1);
    EXPECT_FALSE(screen->keyboardThrow()->isCharging());
    app->pressKey(Key::Escape);  // puts the focus down: Space throws again
    EXPECT_EQ(app->focusedView(), nullptr);
    app->pressKey(Key::Space);
    EXPECT_TRUE(screen->keyboardThrow()->isCharging());
}

}  // namespace
}  // namespace pucklane::test
