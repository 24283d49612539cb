#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "HeadlessFixture.h"

// The real-time loop on SDL's dummy video driver: a window that nobody sees,
// the real clock and SDL's own event queue.

namespace pucklane {
namespace {

class RealLoopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        app.reset();
        terminations = 0;
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        // SDL turns SIGINT and SIGTERM into a quit only where they have their
        // default action; a parent may have left them ignored (a shell's
        // `cmd &` ignores SIGINT), which the game rightly keeps.
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        Application::Options options;
        options.windowWidth = 320;
        options.windowHeight = 460;
        app = std::make_unique<Application>(options);
        ASSERT_TRUE(app->isReady());
        app->setWillTerminate([this] { ++terminations; });
        // The guard: a loop that doesn't end by itself fails here instead.
        app->runLoop().scheduleTimer(5.0, false, [this] {
            ADD_FAILURE() << "the loop didn't end";
            app->requestQuit();
        });
    }
    // Runs the loop, doing `action` from a timer once it is going.
    void runWith(std::function<void()> action) {
        app->runLoop().scheduleTimer(0.05, false, std::move(action));
        EXPECT_EQ(app->run(), 0);
        EXPECT_EQ(terminations, 1);
        EXPECT_TRUE(app->isQuitting());
    }
    static void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1); }

    std::unique_ptr<Application> app;
    int terminations = 0;
};

TEST_F(RealLoopTest, EveryWayOfEndingCallsWillTerminateOnce) {
    struct Case {
        const char* what;
        std::function<void()> end;
    };
    const Case cases[] = {
        {"program", [this] { app->requestQuit(); }},
        {"window closed",
         [] {
             SDL_Event e{};
             e.type = SDL_QUIT;
             push(e);
         }},
        {"terminating notice",
         [] {
             SDL_Event e{};
             e.type = SDL_APP_TERMINATING;
             push(e);
         }},
        {"Ctrl+Q",
         [] {
             SDL_Event e{};
             e.type = SDL_KEYDOWN;
             e.key.keysym.sym = SDLK_q;
             e.key.keysym.mod = KMOD_LCTRL;
             push(e);
         }},
        {"Cmd+Q",
         [] {
             SDL_Event e{};
             e.type = SDL_KEYDOWN;
             e.key.keysym.sym = SDLK_q;
             e.key.keysym.mod = KMOD_LGUI;
             push(e);
         }},
        {"SIGTERM", [] { std::raise(SIGTERM); }},
        {"SIGINT", [] { std::raise(SIGINT); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        runWith(c.end);
        EXPECT_FALSE(app->step());
    }
}

TEST_F(RealLoopTest, RepeatingTimerRunsOnTheRealClock) {
    int ticks = 0;
    // Read before scheduling: the fifth firing is due 0.1 s after the timer
    // was scheduled (give or take the rounding of five additions).
    const double start = app->now();
    app->runLoop().scheduleTimer(0.02, true, [&] {
        if (++ticks == 5) {
            app->requestQuit();
        }
    });
    EXPECT_EQ(app->run(), 0);
    EXPECT_EQ(ticks, 5);
    EXPECT_GE(app->now() - start, 0.1 - 1e-9);
}

TEST_F(RealLoopTest, ATouchIsTakenFromFingerEventsOrTheMouseNotBoth) {
    auto* target = app->window().addSubview(
        std::make_unique<TouchRecorder>(Rect({0, 0}, Application::kAreaSize)));
    SDL_Event down{};
    down.type = SDL_FINGERDOWN;
    down.tfinger.touchId = 1;
    down.tfinger.fingerId = 7;
    down.tfinger.x = 0.5f;
    down.tfinger.y = 0.25f;
    push(down);
    // SDL's copy of the same touch as a mouse: ignored.
    SDL_Event mouse{};
    mouse.type = SDL_MOUSEBUTTONDOWN;
    mouse.button.which = SDL_TOUCH_MOUSEID;
    mouse.button.button = SDL_BUTTON_LEFT;
    mouse.button.x = 160;
    mouse.button.y = 115;
    push(mouse);
    // A second finger: ignored while the first is down.
    SDL_Event other = down;
    other.tfinger.fingerId = 8;
    push(other);
    SDL_Event up = down;
    up.type = SDL_FINGERUP;
    push(up);
    mouse.type = SDL_MOUSEBUTTONUP;
    push(mouse);
    app->step();
    EXPECT_EQ(target->phases, "be");
    EXPECT_EQ(target->lastLocal, (Point{160, 115}));

    // The mouse on its own is one finger.
    SDL_Event press{};
    press.type = SDL_MOUSEBUTTONDOWN;
    press.button.which = 0;
    press.button.button = SDL_BUTTON_LEFT;
    press.button.x = 40;
    press.button.y = 50;
    push(press);
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.which = 0;
    motion.motion.state = SDL_BUTTON_LMASK;
    motion.motion.x = 60;
    motion.motion.y = 90;
    push(motion);
    SDL_Event release = press;
    release.type = SDL_MOUSEBUTTONUP;
    release.button.x = 60;
    release.button.y = 90;
    push(release);
    app->step();
    EXPECT_EQ(target->phases, "bebme");
    EXPECT_EQ(target->lastLocal, (Point{60, 90}));
}

}  // namespace
}  // namespace pucklane

namespace pucklane {
namespace {

TEST(LetterboxTest, AWindowOfAnotherShapeShowsTheAreaCentredAndMapsTouchesIntoIt) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    Application::Options options;
    options.windowWidth = 960;
    options.windowHeight = 920;
    Application app(options);
    ASSERT_TRUE(app.isReady());
    EXPECT_EQ(app.pixelScale(), 2.0f);
    auto root = std::make_unique<TouchRecorder>(Rect({0, 0}, Application::kAreaSize));
    root->setBackgroundColor(Color::white());
    TouchRecorder* target = app.window().addSubview(std::move(root));

    const Screenshot shot = app.captureFrame();
    ASSERT_EQ(shot.width(), 960);
    // Bars of 160 pixels each side, the area between.
    EXPECT_EQ(shot.countDiffering(0, 0, 160, 920, 0x000000FF), 0);
    EXPECT_EQ(shot.countDiffering(800, 0, 160, 920, 0x000000FF), 0);
    EXPECT_EQ(shot.countDiffering(160, 0, 640, 920, 0xFFFFFFFF), 0);

    SDL_Event press{};
    press.type = SDL_MOUSEBUTTONDOWN;
    press.button.button = SDL_BUTTON_LEFT;
    press.button.x = 170;
    press.button.y = 20;
    ASSERT_EQ(SDL_PushEvent(&press), 1);
    // In a bar: outside the area, so nothing is touched.
    SDL_Event inBar = press;
    inBar.button.x = 100;
    app.step();
    EXPECT_EQ(target->phases, "b");
    EXPECT_EQ(target->lastLocal, (Point{5, 10}));
    SDL_Event release = press;
    release.type = SDL_MOUSEBUTTONUP;
    ASSERT_EQ(SDL_PushEvent(&release), 1);
    ASSERT_EQ(SDL_PushEvent(&inBar), 1);
    inBar.type = SDL_MOUSEBUTTONUP;
    ASSERT_EQ(SDL_PushEvent(&inBar), 1);
    app.step();
    EXPECT_EQ(target->phases, "be");
}

}  // namespace
}  // namespace pucklane
