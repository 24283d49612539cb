/*
 * Takes Application::flip through its one-second turn and checks the exchange of screens, the
 * touches held back meanwhile and the frames drawn. toSettings supplies the change that flip
 * makes: the red screen comes out and a blue one goes in. The tests then advance the application's
 * time and count pure red, blue and black pixels. The removed screen is kept by the fixture, so
 * the pointers to it and to its recorder stay valid.
 */
#include <gtest/gtest.h>

#include "HeadlessFixture.h"

namespace pucklane {
namespace {

class FlipTest : public HeadlessFixture {
  protected:
    // Also called by a test in mid-run, so it drops the screen kept from the last flip and the old
    // settings pointer before the base class builds a new application.
    void SetUp() override {
        kept.reset();
        settings = nullptr;
        HeadlessFixture::SetUp();
        screen->setBackgroundColor({1.0f, 0.0f, 0.0f, 1.0f});
        game = screen->addSubview(std::make_unique<TouchRecorder>(Rect(0, 0, 320, 460)));
    }
    // Takes the red game screen out and puts a blue settings screen in.
    std::function<void()> toSettings() {
        return [this] {
            kept = screen->removeFromSuperview();
            auto info = std::make_unique<TouchRecorder>(Rect({0, 0}, Application::kAreaSize));
            info->setBackgroundColor({0.0f, 0.0f, 1.0f, 1.0f});
            settings = app->window().addSubview(std::move(info));
        };
    }
    TouchRecorder* game = nullptr;
    TouchRecorder* settings = nullptr;
    std::unique_ptr<View> kept;
};

// How many pixels of the middle row are red, blue and black.
struct Row {
    int red = 0, blue = 0, black = 0;
};
// Only exact colours count, each comparison adding 0 or 1. Blended pixels fall in no group, so the
// three counts may add up to less than the width.
Row middleRow(const Screenshot& shot) {
    Row r;
    for (int x = 0; x < shot.width(); ++x) {
        const std::uint32_t p = shot.pixel(x, shot.height() / 2);
        r.red += p == 0xFF0000FF;
        r.blue += p == 0x0000FFFF;
        r.black += p == 0x000000FF;
    }
    return r;
}

TEST_F(FlipTest, ScreensAreExchangedAtOnceAndTouchesWaitForTheEnd) {
    app->touchDown({100, 100}, 1.0);
    app->flip(FlipDirection::FromLeft, toSettings());
    // The exchange has happened; the touch under way was cancelled.
    EXPECT_EQ(screen->superview(), nullptr);
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->superview(), &app->window());
    EXPECT_EQ(game->phases, "bc");
    EXPECT_TRUE(app->isFlipping());

    tap({100, 100});
    app->advanceTime(0.99);
    tap({100, 100});
    // Taps during the turn are dropped, not saved up: after it ends, only the last tap's began and
    // ended are recorded.
    EXPECT_EQ(settings->phases, "");
    app->advanceTime(0.01);
    EXPECT_FALSE(app->isFlipping());
    tap({100, 100});
    EXPECT_EQ(settings->phases, "be");
}

TEST_F(FlipTest, CardTurnsAwayAndTheNewScreenTurnsIn) {
    app->flip(FlipDirection::FromRight, toSettings());
    const Row start = middleRow(app->captureFrame());
    // The views have already been exchanged, yet the first frame must still show the old screen in
    // full.
    EXPECT_EQ(start.red, 320);

    app->advanceTime(0.25);
    const Row quarter = middleRow(app->captureFrame());
    EXPECT_GT(quarter.red, 40);
    EXPECT_LT(quarter.red, 300);
    EXPECT_EQ(quarter.blue, 0);
    EXPECT_GT(quarter.black, 0);

    // This brings the time to 0.75, past the middle of the turn, where the new screen has replaced
    // the old one on the card.
    app->advanceTime(0.5);
    const Row threeQuarters = middleRow(app->captureFrame());
    EXPECT_EQ(threeQuarters.red, 0);
    EXPECT_GT(threeQuarters.blue, 40);
    EXPECT_LT(threeQuarters.blue, 300);

    app->advanceTime(0.25);
    EXPECT_EQ(middleRow(app->captureFrame()).blue, 320);
}

TEST_F(FlipTest, TheTwoDirectionsAreMirrorImages) {
    Screenshot shots[2];
    const FlipDirection directions[2] = {FlipDirection::FromLeft, FlipDirection::FromRight};
    for (int i = 0; i < 2; ++i) {
        // Gives each direction a new application with the red screen back in place.
        SetUp();
        app->flip(directions[i], toSettings());
        app->advanceTime(0.3);
        shots[i] = app->captureFrame();
    }
    int differing = 0;
    int asymmetric = 0;
    for (int y = 0; y < 460; y += 5) {
        for (int x = 0; x < 320; ++x) {
            const bool a = shots[0].pixel(x, y) == 0x000000FF;
            // Compares only the card's outline, black or not, with column x of one shot against
            // 319 - x of the other. 92 rows are sampled, so the limit of 200 allows about two
            // pixels a row.
            differing += a != (shots[1].pixel(319 - x, y) == 0x000000FF);
            // Holds the first shot against its own mirror image; a card merely squeezed about the
            // centre would give about zero here.
            asymmetric += a != (shots[0].pixel(319 - x, y) == 0x000000FF);
        }
    }
    EXPECT_LT(differing, 200);   // mirrored, up to edge pixels
    EXPECT_GT(asymmetric, 500);  // and each in perspective, not just squeezed
}

// Reduced motion: no turn, the whole screen fades from the old to the new
// (and no black edge-on card at half time), with the same timing.
TEST_F(FlipTest, ReducedMotionCrossFades) {
    app->setReduceMotion(true);
    app->flip(FlipDirection::FromLeft, toSettings());
    EXPECT_TRUE(app->isCrossFading());
    app->advanceTime(0.5);
    const Screenshot half = app->captureFrame();
    const Row r = middleRow(half);
    EXPECT_EQ(r.black, 0);
    EXPECT_EQ(r.red + r.blue, 0);  // blended everywhere
    const std::uint32_t mid = half.pixel(half.width() / 2, half.height() / 2);
    // Halfway from red to blue both channels are near 255 / 2 = 127.5; red is the top byte and
    // blue the third.
    EXPECT_NEAR(static_cast<int>(mid >> 24), 128, 3);
    EXPECT_NEAR(static_cast<int>((mid >> 8) & 0xff), 128, 3);
    EXPECT_EQ(middleRow(half).black, 0);
    app->advanceTime(0.5);
    EXPECT_FALSE(app->isFlipping());
    EXPECT_EQ(middleRow(app->captureFrame()).blue, half.width());
}

}  // namespace
}  // namespace pucklane
