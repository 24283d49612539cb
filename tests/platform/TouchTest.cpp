/*
 * Drives touches through the application on a headless screen and checks which view receives them
 * and what scrolls. Recording views keep the phases they get as letters, so a whole gesture is
 * compared as one string. The first tests cover who owns a touch, including views that vanish
 * while one is under way. The scrolling tests share one layout, a tall board with a puck near its
 * far end, and read the content offset after drags.
 */
#include <gtest/gtest.h>

#include "HeadlessFixture.h"
#include "platform/Button.h"
#include "platform/InfoButton.h"
#include "platform/ScrollView.h"

namespace pucklane {
namespace {

using TouchTest = HeadlessFixture;

// The view hit at the start keeps the touch, and points are given in its own coordinates even
// outside its bounds: 210 - 100 across and 110 - 100 down make {110, 10}.
TEST_F(TouchTest, TheViewTouchedFirstGetsEveryPhaseWhereverTheFingerGoes) {
    auto* target = screen->addSubview(std::make_unique<TouchRecorder>(Rect(100, 100, 40, 40)));
    auto* other = screen->addSubview(std::make_unique<TouchRecorder>(Rect(200, 100, 40, 40)));
    app->touchDown({110, 110}, 1.0);
    app->touchMove({210, 110}, 1.5);  // over the other view now
    EXPECT_EQ(target->lastLocal, (Point{110, 10}));
    EXPECT_EQ(target->lastTime, 1.5);
    app->touchUp({400, 900}, 2.0);  // off the screen
    EXPECT_EQ(target->phases, "bme");
    EXPECT_EQ(other->phases, "");
    EXPECT_FALSE(app->isTouchActive());
    // Moves and ends with no touch down go nowhere.
    app->touchMove({110, 110}, 3.0);
    app->touchUp({110, 110}, 3.0);
    EXPECT_EQ(target->phases, "bme");
}

// The tap lands on the plain child at 50 to 100, but the recorder behind it gets both phases.
TEST_F(TouchTest, PlainViewsPassTouchesToTheirParent) {
    auto* parent = screen->addSubview(std::make_unique<TouchRecorder>(Rect(0, 0, 200, 200)));
    parent->addSubview(std::make_unique<View>(Rect(50, 50, 50, 50)));
    tap({60, 60});
    EXPECT_EQ(parent->phases, "be");
}

TEST_F(TouchTest, ALostTouchUpIsCancelledWhenTheNextTouchBegins) {
    auto* target = screen->addSubview(std::make_unique<TouchRecorder>(Rect(0, 0, 100, 100)));
    app->touchDown({10, 10}, 1.0);
    // No touchUp came for the first touch, so its view hears a cancel before the new begin.
    app->touchDown({20, 20}, 2.0);
    EXPECT_EQ(target->phases, "bcb");
}

TEST_F(TouchTest, AViewDestroyedMidTouchGetsNothingMore) {
    auto* target = screen->addSubview(std::make_unique<TouchRecorder>(Rect(0, 0, 100, 100)));
    app->touchDown({10, 10}, 1.0);
    // target dangles from here on, so the test can check only the application's state and not the
    // recorder.
    target->removeFromSuperview();  // dropped at once
    app->touchMove({20, 20}, 1.1);
    app->touchUp({20, 20}, 1.2);
    EXPECT_FALSE(app->isTouchActive());
}

TEST_F(TouchTest, AButtonMayDestroyItsOwnScreenFromItsAction) {
    // The info button's case: the action takes the screen holding the button
    // out of the window and drops it.
    auto owned = std::make_unique<View>(Rect(0, 0, 320, 460));
    View* game = owned.get();
    screen->addSubview(std::move(owned));
    auto* info = game->addSubview(std::make_unique<InfoButton>(Rect(4, 4, 20, 20)));
    int pressed = 0;
    info->setAction([&](View& sender) {
        EXPECT_EQ(&sender, info);
        ++pressed;
        // Must come last in the action: it destroys game and the button inside it, so neither
        // pointer may be used afterwards.
        game->removeFromSuperview();
    });
    tap({14, 14});
    EXPECT_EQ(pressed, 1);
    EXPECT_TRUE(screen->subviews().empty());
}

// The board is 980 high in a view of 460, so dragging can reach offsets 0 to 520. The puck spans x
// 155 to 225 in the window, so a touch at x 100 lands on the bare board and one at x 200 can land
// on the puck.
class ScrollTest : public HeadlessFixture {
  protected:
    void SetUp() override {
        // The base must run first, since it provides the screen that the views are added to.
        HeadlessFixture::SetUp();
        scroll = screen->addSubview(std::make_unique<ScrollView>(Rect(55, 0, 275, 460)));
        scroll->setContentSize({275, 980});
        board = scroll->addSubview(std::make_unique<View>(Rect(0, 0, 275, 980)));
        puck = board->addSubview(std::make_unique<TouchRecorder>(Rect(100, 800, 70, 70)));
        scroll->setContentOffset({0, 520});  // showing the near end
    }
    ScrollView* scroll = nullptr;
    View* board = nullptr;
    TouchRecorder* puck = nullptr;  // content puck at window y 280..350
};

// The content follows the finger: 150 down takes the offset from 520 to 370, and 100 up brings it
// to 470.
TEST_F(ScrollTest, DragOnTheContentScrollsWithTheFinger) {
    drag({100, 100}, {100, 250});
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 370}));
    drag({100, 300}, {100, 200});
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 470}));
    EXPECT_FALSE(scroll->isDragging());
    EXPECT_EQ(puck->phases, "");
}

// A drag here covers 440 points, less than the 520 of travel, so two are needed to run into an
// end: 520 to 80, then held at 0.
TEST_F(ScrollTest, DragStopsAtEitherEndOfTheContent) {
    drag({100, 10}, {100, 450});
    drag({100, 10}, {100, 450});
    EXPECT_EQ(scroll->contentOffset().y, 0.0f);
    drag({100, 450}, {100, 10});
    drag({100, 450}, {100, 10});
    EXPECT_EQ(scroll->contentOffset().y, 520.0f);
    // Content no taller than the view: nowhere to go.
    scroll->setContentSize({275, 300});
    // 300 - 460 is negative, and the lower limit of 0 has to win over it.
    scroll->setContentOffset({0, 0});
    drag({100, 10}, {100, 450});
    drag({100, 450}, {100, 10});
    EXPECT_EQ(scroll->contentOffset().y, 0.0f);
}

TEST_F(ScrollTest, AChildThatTakesTouchesKeepsThemAndNothingScrolls) {
    drag({200, 300}, {200, 100});
    // One begin, four moves and the end: the puck gets the whole drag, and the scroll view takes
    // none of it.
    EXPECT_EQ(puck->phases, "bmmmme");
    EXPECT_EQ(scroll->contentOffset().y, 520.0f);
}

TEST_F(ScrollTest, ScrollingOffStopsTheDragEvenMidWay) {
    scroll->setScrollEnabled(false);
    drag({100, 300}, {100, 100});
    EXPECT_EQ(scroll->contentOffset().y, 520.0f);

    scroll->setScrollEnabled(true);
    app->touchDown({100, 300}, 1.0);
    app->touchMove({100, 350}, 1.1);
    EXPECT_EQ(scroll->contentOffset().y, 470.0f);
    scroll->setScrollEnabled(false);
    // This move scrolls nothing, yet the finger's new place is still noted.
    app->touchMove({100, 400}, 1.2);
    scroll->setScrollEnabled(true);
    // Back on: it follows from where the finger is, without catching up.
    app->touchMove({100, 410}, 1.3);
    app->touchUp({100, 410}, 1.4);
    // Only the last 10 points count: 470 - 10 is 460, where catching up from 350 would have given
    // 410.
    EXPECT_EQ(scroll->contentOffset().y, 460.0f);
}

// An offset set by the program isn't held to the range that drags keep to, so -30 stands.
TEST_F(ScrollTest, ProgramSetsAnyOffsetAtOnceAndOnlyTheVisiblePartIsTouched) {
    scroll->setContentOffset({0, -30});
    EXPECT_EQ(scroll->contentOffset().y, -30.0f);
    scroll->setContentOffset({0, 0});
    // The puck is scrolled out of sight; its old place now shows the board.
    EXPECT_NE(app->window().hitTest({200, 300}), puck);
    scroll->setContentOffset({0, 520});
    // At offset 520 the window point {200, 300} is {145, 820} in the content, inside the puck's
    // 100 to 170 by 800 to 870.
    EXPECT_EQ(app->window().hitTest({200, 300}), puck);
}

}  // namespace
}  // namespace pucklane
