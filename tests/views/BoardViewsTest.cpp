#include <gtest/gtest.h>

#include <string>

#include "GameScreenFixture.h"
#include "platform/Alert.h"
#include "platform/InfoButton.h"
#include "platform/ScrollView.h"
#include "views/BigPuckView.h"
#include "views/ScoreBoard.h"
#include "views/SmallBoardView.h"
#include "views/SmallPuckView.h"

namespace pucklane::test {
namespace {

class BoardViewsTest : public GameScreenFixture {
  protected:
    void SetUp() override {
        GameScreenFixture::SetUp();
        gi->setBoardHeight(0.2);  // 4.0 board units
        build();
        ASSERT_EQ(board().match().boardHeight(), 4.0);
    }
    float offset() { return screen->scrollView()->contentOffset().y; }
};

TEST_F(BoardViewsTest, LayoutOfTheGameScreen) {
    EXPECT_EQ(screen->scrollView()->frame(), Rect(55, 0, 275, 460));
    EXPECT_EQ(big().scale(), 235.0);
    // 4.0 units at 235 points make 940, plus a margin of 20 at either end.
    EXPECT_EQ(big().frameHeight(), 980.0);
    EXPECT_EQ(big().frame(), Rect(0, 0, 275, 980));
    EXPECT_EQ(screen->scrollView()->contentSize(), (Size{275, 980}));
    EXPECT_EQ(big().bgView()->frame(), Rect(20, 20, 235, 940));
    EXPECT_EQ(big().computerIcon()->center(), (Point{137.5f, 700.0f}));
    EXPECT_FLOAT_EQ(big().computerIcon()->alpha(), 0.4f);
    // Background, icon, then the three lines with their top edges rounded.
    const auto& children = big().subviews();
    ASSERT_GE(children.size(), 5u);
    EXPECT_EQ(children[0].get(), big().bgView());
    EXPECT_EQ(children[1].get(), big().computerIcon());
    // The lines lie 0.3, 0.6 and 2.5 units down. The first comes to 20 + 0.3 × 235 = 90.5, which
    // is rounded to 91.
    EXPECT_EQ(children[2]->frame(), Rect(20, 91, 235, 1));
    EXPECT_EQ(children[3]->frame(), Rect(20, 161, 235, 1));
    EXPECT_EQ(children[4]->frame(), Rect(20, 608, 235, 1));

    SmallBoardView& small = *screen->smallView();
    EXPECT_EQ(small.frame(), Rect(5, 108, 55, 220));
    // The same three lines at 55 points a unit and without a margin: 16.5 becomes 17, 33 stays,
    // 137.5 becomes 138.
    EXPECT_EQ(small.subviews()[0]->frame(), Rect(0, 17, 55, 1));
    EXPECT_EQ(small.subviews()[1]->frame(), Rect(0, 33, 55, 1));
    EXPECT_EQ(small.subviews()[2]->frame(), Rect(0, 138, 55, 1));

    EXPECT_EQ(screen->scoreBoard()->frame(), Rect(5, 25, 48, 50));
    EXPECT_EQ(screen->infoButton()->frame(), Rect(4, 4, 20, 20));
    EXPECT_EQ(screen->subviews().back().get(), static_cast<View*>(screen->infoButton()));  // on top
}

TEST_F(BoardViewsTest, OverviewSizesForEachBoardLength) {
    struct Case {
        // The shortest and longest boards: 3.5 × 55 = 192.5 and 6.0 × 55 = 330.
        double setting;
        float height;
    } cases[] = {{0.0, 192.5f}, {1.0, 330.0f}};
    for (const Case& c : cases) {
        gi->setBoardHeight(c.setting);
        build();
        EXPECT_EQ(screen->smallView()->frame().size.height, c.height);
    }
}

TEST_F(BoardViewsTest, CameraTargetsAndSteps) {
    struct Case {
        // The offset is 490, half the board view's height, less the target. Position 2.0 lies 490
        // points down and is shown 250 from the top, hence offset 240. At the two ends the offset
        // is held to 0 and to 980 - 460 = 520.
        double y, target, offset;
    } cases[] = {{4.0, -30, 520}, {0.0, 490, 0}, {2.0, 250, 240}};
    for (const Case& c : cases) {
        big().setViewTarget(c.y);
        EXPECT_EQ(big().targetCenterY(), c.target) << c.y;
        // The argument is the share of the distance that remains, so 0.0 jumps straight to the
        // target.
        big().moveTowardsViewRel(0.0);
        EXPECT_TRUE(big().atViewTarget());
        EXPECT_EQ(offset(), c.offset) << c.y;
    }

    big().setViewTarget(0.0);
    big().moveTowardsViewRel(0.0);  // c = 490
    big().setViewTarget(4.0);       // t = -30
    big().moveTowardsViewRel(0.8);
    // Of the 520 points between 490 and -30, 0.8 remain: -30 + 416 = 386. A share of 1.0 then
    // moves nothing.
    EXPECT_EQ(big().currentCenterY(), 386.0);
    big().moveTowardsViewRel(1.0);
    EXPECT_EQ(big().currentCenterY(), 386.0);

    // Back to the far end, so that the full 520 points lie ahead again.
    big().setViewTarget(0.0);
    big().moveTowardsViewRel(0.0);
    big().setViewTarget(4.0);
    int calls = 0;
    // The limit on calls keeps a camera that never arrives from hanging the test. At 5 points a
    // call, 520 points take 104.
    while (big().currentCenterY() != -30.0 && calls < 200) {
        big().moveTowardsViewAbs(5.0);
        ++calls;
        ASSERT_GE(big().currentCenterY(), -30.0);  // never overshoots
    }
    EXPECT_EQ(calls, 104);
    EXPECT_EQ(offset(), 520.0f);
}

// Reduced motion: the view cuts to where the camera goes while the camera
// itself moves on as ever (the match's timing rests on it).
TEST_F(BoardViewsTest, ReducedMotionCutsTheCamera) {
    big().setCutsCamera(true);
    big().setViewTarget(0.0);
    big().moveTowardsViewRel(0.0);
    big().setViewTarget(4.0);  // t = -30
    big().moveTowardsViewRel(0.8);
    // The camera itself is only part of the way, as without the setting. Showing that position
    // would mean an offset of 490 - 386 = 104.
    EXPECT_EQ(big().currentCenterY(), 386.0);
    EXPECT_FALSE(big().atViewTarget());
    EXPECT_EQ(offset(), 520.0f);  // shown at the target already
    big().moveTowardsViewAbs(5.0);
    EXPECT_EQ(offset(), 520.0f);
}

TEST_F(BoardViewsTest, UserScrollIsUndoneByTheNextCameraMove) {
    // Scrolling by hand doesn't move the camera's own position, so the next step writes the offset
    // from there and the 100 is lost.
    screen->scrollView()->setContentOffset(Point{0, 100});
    big().moveTowardsViewAbs(5.0);
    EXPECT_EQ(offset(), 520.0f);  // the camera sits at the throwing end
}

TEST_F(BoardViewsTest, APersonsTurnStartsAtTheThrowingEndWhereverTheWheelLeftTheBoard) {
    const Point middle{160.0f, 230.0f};
    auto wheelToTheFarEnd = [&] {
        for (int i = 0; i < 10; ++i) app->injectWheel(middle, 100.0f);
        ASSERT_LT(offset(), 400.0f);
    };
    // A refused throw sets the same turn up again.
    wheelToTheFarEnd();
    board().throwPuck({0.0f, -0.1f});
    EXPECT_EQ(offset(), 520.0f);
    // Two people: the wheel turned while the throw rolled and paused.
    board().throwPuck({0.0f, -2.0f});
    for (int step = 0; step < 40; ++step) app->advanceTime(0.02);
    wheelToTheFarEnd();
    const int turn = board().match().puckNum();
    for (int step = 0; step < 2000 && board().match().puckNum() == turn; ++step) {
        app->advanceTime(0.02);
        if (step % 10 == 0) app->injectWheel(middle, 100.0f);
    }
    ASSERT_EQ(board().match().puckNum(), turn + 1);
    EXPECT_EQ(offset(), 520.0f);
}

TEST_F(BoardViewsTest, BumperRailsShowWhenTheBumpersAreOn) {
    for (bool on : {false, true}) {
        gi->setBumpers(on);
        build();
        const Screenshot shot = app->captureFrame();
        // Just left of the board's edge, and along the overview's left side.
        const Point edge = big().bgView()->convertToWindow(Point{0.0f, 0.0f});
        const Color rail = shot.color(static_cast<int>(edge.x) - 3, 300);
        // Comparing with `on` checks both ways: the rail's shade must be there with bumpers and
        // must be absent without them.
        EXPECT_EQ(rail.r > 0.1f && rail.r < 0.25f, on) << rail.r;
        // The overview starts at x = 5 and reaches from 108 to at least 300 down, so this pixel is
        // in its leftmost column.
        const Color strip = shot.color(5, 300);
        EXPECT_EQ(strip.r < 0.3f, on) << strip.r;
    }
}

TEST_F(BoardViewsTest, PuckViewSizes) {
    // Puck 0 is in play (to throw), puck 1 waits in reserve.
    auto& inPlay = static_cast<BigPuckView&>(*puck(0).bigView());
    auto& reserve = static_cast<BigPuckView&>(*puck(1).bigView());
    EXPECT_EQ(inPlay.frame().size, (Size{70.5f, 70.5f}));
    EXPECT_EQ(inPlay.imgPuck()->frame(), Rect(17.625f, 17.625f, 35.25f, 35.25f));
    // Its points just above the puck, clear of its mark, on a backing that
    // shows only with points.
    EXPECT_EQ(inPlay.scoreLabel()->frame(), Rect(35.25f - 10.0f, 17.625f - 20.0f, 20.0f, 19.0f));
    EXPECT_TRUE(inPlay.scoreLabel()->isHidden());
    EXPECT_EQ(inPlay.center(), (Point{137.5f, 866.0f}));
    EXPECT_EQ(reserve.frame().size, (Size{17.625f, 17.625f}));
    EXPECT_TRUE(reserve.scoreLabel()->isHidden());

    auto& marker = static_cast<SmallPuckView&>(*puck(0).smallView());
    auto& reserveMarker = static_cast<SmallPuckView&>(*puck(1).smallView());
    EXPECT_EQ(marker.frame().size, (Size{8.25f, 8.25f}));
    EXPECT_EQ(marker.center(), (Point{27.5f, 198.0f}));
    EXPECT_EQ(reserveMarker.frame().size, (Size{0, 0}));
    // Above the marker, centred on it and wider, on a backing of its own
    // that shows only with points.
    EXPECT_EQ(marker.scoreLabel()->frame(), Rect(4.125f - 8.0f, -18, 16, 18));
    EXPECT_TRUE(marker.scoreLabel()->isHidden());

    puck(0).setScore(4);
    EXPECT_EQ(inPlay.scoreLabel()->text(), "4");
    EXPECT_FALSE(inPlay.scoreLabel()->isHidden());
    EXPECT_EQ(marker.scoreLabel()->text(), "4");
    EXPECT_FALSE(marker.scoreLabel()->isHidden());
    puck(0).setScore(0);
    EXPECT_EQ(inPlay.scoreLabel()->text(), "");
    EXPECT_TRUE(inPlay.scoreLabel()->isHidden());
    EXPECT_TRUE(marker.scoreLabel()->isHidden());
}

TEST_F(BoardViewsTest, ScorePanel) {
    ScoreBoard panel(Rect(5, 25, 48, 50));
    EXPECT_EQ(panel.blueTotal()->text(), "");
    EXPECT_EQ(panel.subviews()[0]->frame(), Rect(1, 3, 55, 20));
    // Each side's round score comes before its total, Blue's pair first. Unlike a puck, the panel
    // does show a round score of zero, as "+0".
    panel.setBlueScore(3, 12, 0, 7);
    EXPECT_EQ(panel.blueTotal()->text(), "12");
    EXPECT_EQ(panel.blueScore()->text(), "+3");
    EXPECT_EQ(panel.redTotal()->text(), "7");
    EXPECT_EQ(panel.redScore()->text(), "+0");
}

// The engine says how a round and a match ended; the game screen words it.
TEST_F(BoardViewsTest, TheEndsOfRoundsAndMatchesInWords) {
    const struct {
        int blueScore, redScore, blueTotal, redTotal;
        const char* message;
    } rounds[] = {
        {3, 0, 3, 0, "This round Blue scored 3\n\nCurrent scores:\nBlue 3, Red 0"},
        {0, 4, 10, 18, "This round Red scored 4\n\nCurrent scores:\nBlue 10, Red 18"},
        {0, 0, 5, 5, "Nobody scored this round.\n\nCurrent scores:\nBlue 5, Red 5"},
    };
    for (const auto& c : rounds) {
        const AlertId id = screen->showRoundEnd(c.blueScore, c.redScore, c.blueTotal, c.redTotal);
        ASSERT_NE(app->alert(id), nullptr) << c.message;
        EXPECT_EQ(app->alert(id)->title(), "End of Round");
        EXPECT_EQ(app->alert(id)->message(), c.message);
        app->dismissAlert(id);
    }
    const struct {
        int blueTotal, redTotal;
        const char* message;
    } matches[] = {
        {22, 20, "Blue wins 22-20!"},
        {21, 21, "Blue wins 21-21!"},  // equal totals name Blue
        {0, 21, "Red wins 21-0!"},
        {2147483647, 5, "Blue wins 2147483647-5!"},
    };
    for (const auto& c : matches) {
        const AlertId id = screen->showMatchEnd(c.blueTotal, c.redTotal);
        ASSERT_NE(app->alert(id), nullptr) << c.message;
        EXPECT_EQ(app->alert(id)->title(), "Game Over");
        EXPECT_EQ(app->alert(id)->message(), c.message);
        app->dismissAlert(id);
    }
}

// The match's last throw: its totals stay on the panel behind "Game Over",
// though the engine has started the next match, until that match's first
// throw.
TEST_F(BoardViewsTest, AFinishedMatchsTotalsStayUntilTheNextThrow) {
    gi->setBoardHeight(1.0);  // the start at 5.6
    gi->setGamePoints(11);
    gi->setBlueScore(10);
    gi->setRedScore(4);
    gi->setCurrentPuck(6);     // the round's eighth throw is next
    gi->setBlueStarts(false);  // Red opened the round: Blue throws it
    gi->setPuckX(0, 0.5);      // Blue's in the 3 zone, the round's only puck
    gi->setPuckY(0, 0.15);
    build();
    ASSERT_EQ(board().match().whoseTurn(), PuckColor::Blue);
    board().dragPuck({0.5f, 5.6f});
    board().throwPuck({0.0f, -1.0f});  // short: Blue ends the round on 13
    for (int i = 0; i < 2000 && board().match().blueTotal() + board().match().redTotal() != 0; ++i)
        app->advanceTime(0.02);
    ASSERT_EQ(board().match().blueTotal(), 0);  // the next match has begun
    ScoreBoard& panel = *screen->scoreBoard();
    EXPECT_EQ(panel.blueTotal()->text(), "13");
    EXPECT_EQ(panel.redTotal()->text(), "4");
    EXPECT_EQ(panel.blueScore()->text(), "");
    for (Alert::Id id = 1; id < 100; ++id) app->dismissAlert(id);
    for (int i = 0; i < 400 && board().animationTimer() != 0; ++i) app->advanceTime(0.02);
    board().dragPuck({0.5f, 5.6f});
    board().throwPuck({0.0f, -3.0f});
    EXPECT_EQ(panel.blueTotal()->text(), "0");
    EXPECT_EQ(panel.redTotal()->text(), "0");
}

}  // namespace
}  // namespace pucklane::test
