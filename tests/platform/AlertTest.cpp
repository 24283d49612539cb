/*
 * Drives alerts through the application as a user would, by taps at window positions, and checks
 * what the alert, its handler and the view underneath each saw. A full-size touch recorder lies
 * below the alerts, so its phases show whether a touch was taken or let through. Alerts are looked
 * up by the id showAlert returned, and a null result means the alert is gone.
 */
#include <gtest/gtest.h>

#include "HeadlessFixture.h"
#include "platform/Button.h"

namespace pucklane {
namespace {

class AlertTest : public HeadlessFixture {
  protected:
    void SetUp() override {
        HeadlessFixture::SetUp();
        // The screen owns the recorder; below is a plain pointer for reading what it was sent.
        below = screen->addSubview(std::make_unique<TouchRecorder>(Rect(0, 0, 320, 460)));
    }
    // Taps use window coordinates, so the middle of the button's own bounds is converted first.
    Point centreOf(const Button* b) const {
        return b->convertToWindow({b->bounds().midX(), b->bounds().midY()});
    }
    TouchRecorder* below = nullptr;
};

TEST_F(AlertTest, ShowReturnsAtOnceAndTimersGoOn) {
    int ticks = 0;
    app->runLoop().scheduleTimer(0.02, true, [&] { ++ticks; });
    const Alert::Id id = app->showAlert("Round over", "Blue scores 3", {"OK"});
    EXPECT_NE(id, 0u);
    EXPECT_EQ(app->alertCount(), 1u);
    app->advanceTime(0.1);
    // A timer of 0.02 seconds fires 5 times in 0.1, which shows that an open alert does not hold
    // up the run loop.
    EXPECT_EQ(ticks, 5);
    EXPECT_NE(app->alert(id), nullptr);
}

TEST_F(AlertTest, AnAlertWithAButtonTakesEveryTouchUntilPressed) {
    int pressedIndex = -1;
    const Alert::Id id =
        app->showAlert("Game over", "Red wins 21 to 15", {"OK"}, [&](int i) { pressedIndex = i; });
    Alert* alert = app->alert(id);
    ASSERT_NE(alert, nullptr);
    ASSERT_EQ(alert->buttons().size(), 1u);
    // Worked out while the alert is still up, since pressing the button takes the alert and its
    // buttons away.
    const Point ok = centreOf(alert->buttons()[0]);
    EXPECT_TRUE(alert->panelFrame().contains(ok));

    tap({20, 20});  // outside the panel
    tap({160, 230});
    EXPECT_EQ(below->phases, "");
    EXPECT_NE(app->alert(id), nullptr);

    tap(ok);
    EXPECT_EQ(pressedIndex, 0);
    EXPECT_EQ(app->alert(id), nullptr);
    tap({20, 20});
    // One began and one ended touch: this tap alone got through, and the two made while the alert
    // was up left no trace.
    EXPECT_EQ(below->phases, "be");
}

TEST_F(AlertTest, AnAlertWithoutButtonsLetsTouchesThroughUntilDismissed) {
    const Alert::Id id = app->showAlert("Thinking", "");
    tap({20, 20});
    EXPECT_EQ(below->phases, "be");
    // Half a minute passes to show that such an alert does not time out and stays until dismissed.
    app->advanceTime(30.0);
    EXPECT_NE(app->alert(id), nullptr);
    app->dismissAlert(id);
    EXPECT_EQ(app->alertCount(), 0u);
    app->dismissAlert(id);  // again, and unknown ids: ignored
    app->dismissAlert(Alert::Id(9999));
}

TEST_F(AlertTest, NewestIsOnTopAndEitherCanBeDismissed) {
    std::vector<int> pressed;
    const Alert::Id first = app->showAlert("First", "", {"A"}, [&](int) { pressed.push_back(1); });
    const Alert::Id second =
        app->showAlert("Second", "", {"B"}, [&](int) { pressed.push_back(2); });
    Alert* top = app->alert(second);
    ASSERT_NE(top, nullptr);
    tap(centreOf(top->buttons()[0]));
    // The older alert neither hears the tap nor closes with the newer one.
    EXPECT_EQ(pressed, std::vector<int>{2});
    EXPECT_NE(app->alert(first), nullptr);

    // Dismissed by the program: gone without its handler.
    auto third = std::make_unique<Alert>("Third", "", std::vector<std::string>{"C"});
    third->setHandler([&](int) { pressed.push_back(3); });
    // Taken before ownership moves to the application, because dismissing by reference needs the
    // object itself.
    Alert* raw = third.get();
    app->showAlert(std::move(third));
    app->dismissAlert(*raw);
    app->dismissAlert(first);
    EXPECT_EQ(app->alertCount(), 0u);
    EXPECT_EQ(pressed, std::vector<int>{2});
}

TEST_F(AlertTest, TwoButtonsSitSideBySideAndEachReportsItsIndex) {
    int pressedIndex = -1;
    const Alert::Id id =
        app->showAlert("New game?", "", {"Cancel", "OK"}, [&](int i) { pressedIndex = i; });
    // Buttons keep the order of their titles, so index 1 is OK, on the right.
    const auto& buttons = app->alert(id)->buttons();
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0]->frame().origin.y, buttons[1]->frame().origin.y);
    EXPECT_LT(buttons[0]->frame().maxX(), buttons[1]->frame().minX());
    tap(centreOf(buttons[1]));
    EXPECT_EQ(pressedIndex, 1);
}

TEST_F(AlertTest, PanelGrowsWithTheMessageButStaysOnScreen) {
    const Alert::Id shortId = app->showAlert("Title", "One line");
    const Alert::Id twoId = app->showAlert("Title", "One line\nand another");
    // About 7,000 characters, far more than the screen can show.
    std::string huge;
    for (int i = 0; i < 200; ++i) {
        huge += "a rather long message that goes on ";
    }
    const Alert::Id hugeId = app->showAlert("Title", huge, {"OK"});
    const Rect small = app->alert(shortId)->panelFrame();
    const Rect two = app->alert(twoId)->panelFrame();
    const Rect big = app->alert(hugeId)->panelFrame();
    EXPECT_GT(two.size.height, small.size.height);
    EXPECT_GE(big.minY(), 0.0f);
    EXPECT_LE(big.maxY(), Application::kAreaSize.height);
    const Button* ok = app->alert(hugeId)->buttons()[0];
    // The button must end inside the panel, which itself ends on screen; otherwise a long message
    // could push it out of reach and the alert could not be closed by hand.
    EXPECT_LE(ok->convertRectToWindow(ok->bounds()).maxY(), big.maxY());
}

}  // namespace
}  // namespace pucklane
