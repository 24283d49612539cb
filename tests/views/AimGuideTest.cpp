#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "BoardTestAccess.h"
#include "ContrastProbe.h"
#include "GameScreenFixture.h"
#include "platform/ScrollView.h"
#include "views/AimGuideView.h"
#include "views/BigPuckView.h"
#include "views/MainView.h"
#include "views/PlayerFeedback.h"

namespace pucklane::test {
namespace {

int differing(const Screenshot& a, const Screenshot& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
    }
    return n;
}

// Blue (a person) drags puck 0 from the start position (0.5, 5.6).
class AimGuideTest : public GameScreenFixture {
  protected:
    void SetUp() override {
        GameScreenFixture::SetUp();
        gi->setAimGuide(true);
        build();
        ASSERT_NE(screen->aimGuide(), nullptr);
        start = onScreen({0.5f, 5.6f});
        t0 = app->now();
    }
    AimGuideView& guide() { return *screen->aimGuide(); }
    // A drag up the board at `speed` points per 0.01 s, `moves` events.
    Point drag(float speed, int moves) {
        app->touchDown(start, t0);
        Point p = start;
        for (int i = 1; i <= moves; ++i) {
            app->advanceTime(0.01);
            p = Point{start.x + 0.05f * speed * float(i), start.y - speed * float(i)};
            app->touchMove(p, app->now());
        }
        return p;
    }
    Point start;
    double t0 = 0;
};

TEST_F(AimGuideTest, OffByDefault) {
    gi->setAimGuide(false);
    build();
    EXPECT_EQ(screen->aimGuide(), nullptr);
}

TEST_F(AimGuideTest, ShowsWhereTheThrowWouldRestOncePerFrameAndNeverMovesTheMatch) {
    const Match before = board().match();
    const Point p = drag(6.0f, 8);
    EXPECT_EQ(guide().computations(), 0);  // nothing until a frame is drawn
    const Screenshot with = app->captureFrame();
    EXPECT_TRUE(guide().isShowing());
    EXPECT_EQ(guide().computations(), 1);
    app->captureFrame();  // nothing changed: nothing worked out again
    EXPECT_EQ(guide().computations(), 1);
    const AimPrediction predicted = guide().prediction();
    ASSERT_FALSE(predicted.refusal);
    EXPECT_GT(predicted.ticks, 20);
    // The match's pucks are as the drag left them: only the thrown one moved.
    for (int i = 1; i < 8; ++i) {
        EXPECT_EQ(std::memcmp(&board().match().puck(i), &before.puck(i), sizeof(PuckBody)), 0);
    }
    guide().setHidden(true);
    EXPECT_GT(differing(with, app->captureFrame()), 40);  // the dots and the ring
    guide().setHidden(false);

    // Let go at once, where and when the guide worked it out: the puck rests
    // where it said (to the ticks' timing: the screen's clock ticks about
    // every 0.02 s, the guide's exactly; the engine's test compares bits).
    app->touchUp(p, app->now());
    ASSERT_TRUE(board().animatingPucks());
    for (int i = 0; i < 1000 && !BoardTestAccess::isAnimationFinished(board()); ++i)
        app->advanceTime(0.02);
    const BoardPoint rest = board().match().puck(0).location();
    EXPECT_NEAR(rest.x, predicted.rest.x, 1e-4);
    EXPECT_NEAR(rest.y, predicted.rest.y, 1e-4);
    app->captureFrame();
    EXPECT_FALSE(guide().isShowing());
}

// A strength set by keys shows its path and rest ring with no drag, and
// the puck rests where the ring said.
TEST_F(AimGuideTest, DrawsForAStrengthSetByKeys) {
    app->captureFrame();
    EXPECT_FALSE(guide().isShowing());
    app->pressKey(Key::Up);
    app->pressKey(Key::Right);
    app->captureFrame();
    ASSERT_TRUE(guide().isShowing());
    const AimPrediction first = guide().prediction();
    ASSERT_FALSE(first.refusal);
    EXPECT_GT(guide().ringFrame().size.width, 0.0f);
    app->pressKey(Key::Down);  // a step weaker: the rest point nearer
    app->captureFrame();
    const AimPrediction weaker = guide().prediction();
    EXPECT_GT(weaker.rest.y, first.rest.y);
    EXPECT_GT(weaker.rest.x, 0.5f);  // aimed right
    app->pressKey(Key::Space);
    ASSERT_TRUE(board().animatingPucks());
    for (int i = 0; i < 1000 && !BoardTestAccess::isAnimationFinished(board()); ++i)
        app->advanceTime(0.02);
    const BoardPoint rest = board().match().puck(0).location();
    EXPECT_NEAR(rest.x, weaker.rest.x, 1e-4);
    EXPECT_NEAR(rest.y, weaker.rest.y, 1e-4);
}

TEST_F(AimGuideTest, TheRestPointShowsOnAShortBoard) {
    // The shortest board, two pucks resting ahead: the whole throw is in
    // view from the throwing end (the README's picture, when asked for).
    const char* dir = std::getenv("PUCKLANE_DOC_SHOTS");
    if (dir != nullptr) {
        screen->removeFromSuperview();
        screen = nullptr;
        app = makeHeadlessApplication(2.0f);
    }
    gi->setBoardHeight(0.0);
    gi->setPuckX(7, 0.42);
    gi->setPuckY(7, 1.75);
    gi->setPuckX(0, 0.7);
    gi->setPuckY(0, 2.1);
    gi->setCurrentPuck(1);
    gi->setBlueStarts(true);
    build();
    ASSERT_EQ(board().match().whoseTurn(), PuckColor::Blue);
    start = onScreen({0.5f, 3.1f});
    t0 = app->now();
    drag(3.3f, 8);
    const Screenshot shot = app->captureFrame();
    ASSERT_TRUE(guide().isShowing());
    ASSERT_FALSE(guide().prediction().refusal);
    const Point rest = onScreen(guide().prediction().rest);
    EXPECT_GT(rest.y, 0.0f);  // on screen
    EXPECT_LT(rest.y, 460.0f);
    if (dir != nullptr) shot.savePng(std::string(dir) + "/aim-guide.png");
}

TEST_F(AimGuideTest, MarksAThrowThatWouldBeRefused) {
    drag(0.3f, 5);  // far too slow
    app->captureFrame();
    EXPECT_TRUE(guide().isShowing());
    ASSERT_TRUE(guide().prediction().refusal);
    EXPECT_EQ(*guide().prediction().refusal, ThrowRefusal::TooSlow);
    // Held still, the throw it would make slows on: the guide follows.
    const int n = guide().computations();
    app->advanceTime(0.1);
    app->captureFrame();
    EXPECT_GT(guide().computations(), n);
}

// The default board is the longest: from the throwing end, a throw past the
// foul line rests beyond the screen's top. Each kind of throw's ring shows on
// screen, at the edge if need be, and its note reads on the wood.
TEST_F(AimGuideTest, TheRingAndItsNotesShowOnTheLongestBoard) {
    // The screen built in SetUp goes with the application it was built in.
    screen->removeFromSuperview();
    screen = nullptr;
    app = makeHeadlessApplication(2.0f);  // glyphs with fully inked pixels
    screen = nullptr;                     // gone with the old application's window
    app->setKeepsDrawnTexts(true);
    build();
    start = onScreen({0.5f, 5.6f});
    t0 = app->now();
    struct Case {
        float speed;
        int moves;
        const char* note;  // a part of the note drawn
        bool atEdge;
    };
    const Case cases[] = {
        {6.0f, 8, "farther", true},    // past the foul line, far off screen
        {1.6f, 8, "Short", false},     // short of the line, on screen
        {0.3f, 5, "Too slow", false},  // refused
    };
    ContrastProbe probe(*app);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        const Point p = drag(c.speed, c.moves);
        const Screenshot shot = app->captureFrame();
        if (const char* dir = std::getenv("PUCKLANE_LAYOUT_SHOTS")) {
            shot.savePng(std::string(dir) + "/aim-guide-" + c.note + ".png");
        }
        ASSERT_TRUE(guide().isShowing());
        const AimPrediction& predicted = guide().prediction();
        if (!predicted.refusal) {
            EXPECT_EQ(guide().ringAtEdge(), c.atEdge);
            const Rect ring = guide().convertRectToWindow(guide().ringFrame());
            const Rect board =
                screen->scrollView()->convertRectToWindow(screen->scrollView()->bounds());
            EXPECT_GE(ring.minY(), board.minY());
            EXPECT_LE(ring.maxY(), board.maxY());
            EXPECT_NEAR(ring.midX(), onScreen(predicted.rest).x, 0.5f);
            if (c.atEdge) {
                EXPECT_LT(predicted.rest.y, 2.5f);
                EXPECT_LT(onScreen(predicted.rest).y, 0.0f);  // the rest itself is beyond
            } else {
                EXPECT_NEAR(ring.midY(), onScreen(predicted.rest).y, 0.5f);
            }
        }
        const DrawnText* drawn = nullptr;
        for (const DrawnText& t : app->drawnTexts()) {
            if (t.view == &guide() && t.text.find(c.note) != std::string::npos) drawn = &t;
        }
        ASSERT_NE(drawn, nullptr);
        const Rect area({0.0f, 0.0f}, Application::kAreaSize);
        EXPECT_GE(drawn->extent.minY(), area.minY());
        EXPECT_LE(drawn->extent.maxY(), area.maxY());
        EXPECT_FALSE(drawn->cut);
        const Rect where = drawn->extent;
        const double ratio = probe.textContrast(where, [&](bool shown) {
            guide().setTextShown(shown);
            // The drag is still, so the frames differ only by the text.
        });
        EXPECT_GE(ratio, 4.5) << drawn->text;
        app->touchUp(p, app->now());
        for (int i = 0; i < 2000 && !BoardTestAccess::isAnimationFinished(board()); ++i)
            app->advanceTime(0.02);
        build();  // the next case from the start again
        start = onScreen({0.5f, 5.6f});
        t0 = app->now();
    }
}

// Held still before letting go, the throw slows by the frame: the guide is
// worked out again for every frame the loop draws (60 a second), so the ring
// is never more than a frame behind where the puck would stop.
TEST_F(AimGuideTest, FollowsTheThrowWhileTheFingerRests) {
    const Point p = drag(6.0f, 8);
    const double restFrom = app->now();
    while (app->now() - restFrom < 0.045) {
        app->advanceTime(1.0 / 240.0);
        app->step();
        ASSERT_LE(app->now() - guide().computedAt(), 1.0 / 60.0 + 1.0 / 240.0 + 1e-9);
    }
    const AimPrediction predicted = guide().prediction();
    app->touchUp(p, app->now());
    ASSERT_TRUE(board().animatingPucks());
    for (int i = 0; i < 2000 && !BoardTestAccess::isAnimationFinished(board()); ++i)
        app->advanceTime(0.02);
    const BoardPoint rest = board().match().puck(0).location();
    // A frame's slowing moves the rest by about a radius at most.
    EXPECT_LT(std::hypot(rest.x - predicted.rest.x, rest.y - predicted.rest.y), 0.15f)
        << rest.y << " against " << predicted.rest.y;
}

// While the how-to-throw hint shows, the edge marker and its note sit under
// it, on screen, and the path stops at its foot.
TEST_F(AimGuideTest, TheEdgeMarkerKeepsUnderTheHint) {
    app->setKeepsDrawnTexts(true);
    screen->showHintUntilFirstThrow({});
    PlayerFeedback& feedback = *screen->feedback();
    ASSERT_TRUE(feedback.isHintShown());
    const float hintFoot =
        feedback.convertRectToWindow(Rect(0.0f, feedback.hintBottom(), 1.0f, 0.0f)).minY();
    drag(6.0f, 8);
    app->captureFrame();
    ASSERT_TRUE(guide().isShowing());
    ASSERT_TRUE(guide().ringAtEdge());
    const Rect ring = guide().convertRectToWindow(guide().ringFrame());
    EXPECT_GT(ring.minY(), hintFoot);
    const Rect board = screen->scrollView()->convertRectToWindow(screen->scrollView()->bounds());
    EXPECT_LE(ring.maxY(), board.maxY());
    bool noted = false;
    for (const DrawnText& t : app->drawnTexts()) {
        if (t.view != &guide()) continue;
        noted = noted || t.text.find("farther") != std::string::npos;
        EXPECT_GT(t.extent.minY(), hintFoot) << t.text;
    }
    EXPECT_TRUE(noted);
}

}  // namespace
}  // namespace pucklane::test
