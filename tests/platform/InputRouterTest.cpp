/*
 * Runs hand-made input through the platform layer without a visible window and checks what comes
 * out. SDL mouse and finger events go through a fresh router for each sequence, and the touch
 * phases it reports are gathered into a short string to compare. Wheel input is injected into the
 * application and read back as a scroll offset. The choice of window scale is checked as a plain
 * function of the screen's size.
 */
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "HeadlessFixture.h"
#include "platform/Display.h"
#include "platform/InputRouter.h"
#include "platform/ScrollView.h"

namespace pucklane {
namespace {

SDL_Event mouseButton(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    e.button.which = which;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    return e;
}

SDL_Event mouseMotion(int x, int y, bool held, Uint32 which = 0) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.which = which;
    // SDL reports the buttons still down in state; an empty mask stands for a button let go
    // without a release event.
    e.motion.state = held ? SDL_BUTTON_LMASK : 0;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

SDL_Event finger(Uint32 type, SDL_FingerID id, SDL_TouchID device = 1) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = device;
    e.tfinger.fingerId = id;
    // SDL gives finger positions as fractions of the window, so this is its middle. The place
    // doesn't matter here, since route() drops the point.
    e.tfinger.x = 0.5f;
    e.tfinger.y = 0.5f;
    return e;
}

// What reaches the touch: b, m, e per phase, in order.
std::string route(const std::vector<SDL_Event>& events) {
    const std::unique_ptr<Display> display = Display::createHeadless({320, 460}, 1.0f);
    InputRouter router;
    std::string phases;
    const InputRouter::Sinks sinks{
        [&](TouchPhase phase, Point, double) {
            // Anything but Began or Moved is written as e, so this string can't tell a cancelled
            // touch from an ended one.
            phases += phase == TouchPhase::Began ? 'b' : phase == TouchPhase::Moved ? 'm' : 'e';
        },
        {}};
    for (const SDL_Event& e : events) {
        // Ignored events must be reported as handled too, even when they add no letter.
        EXPECT_TRUE(router.handle(e, *display, sinks));
    }
    return phases;
}

TEST(InputRouterTest, OneTouchFromTheMouseOrAFinger) {
    const struct {
        const char* what;
        std::vector<SDL_Event> events;
        const char* phases;
    } cases[] = {
        {"a mouse drag",
         {mouseButton(SDL_MOUSEBUTTONDOWN, 10, 10), mouseMotion(10, 20, true),
          mouseButton(SDL_MOUSEBUTTONUP, 10, 30)},
         "bme"},
        {"a finger drag",
         {finger(SDL_FINGERDOWN, 7), finger(SDL_FINGERMOTION, 7), finger(SDL_FINGERUP, 7)},
         "bme"},
        {"a release the window never saw ends the touch at the next motion",
         {mouseButton(SDL_MOUSEBUTTONDOWN, 10, 10), mouseMotion(10, 20, false),
          mouseMotion(10, 30, false)},
         "be"},
        {"other buttons and the mouse's copies of touches are not touches",
         {mouseButton(SDL_MOUSEBUTTONDOWN, 1, 1, SDL_BUTTON_RIGHT),
          mouseButton(SDL_MOUSEBUTTONDOWN, 1, 1, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID),
          finger(SDL_FINGERDOWN, 3, SDL_MOUSE_TOUCHID)},
         ""},
        {"a second finger, and the mouse during a finger's touch, are ignored",
         {finger(SDL_FINGERDOWN, 1), finger(SDL_FINGERDOWN, 2), finger(SDL_FINGERMOTION, 2),
          mouseButton(SDL_MOUSEBUTTONDOWN, 5, 5), finger(SDL_FINGERUP, 2), finger(SDL_FINGERUP, 1)},
         "be"},
        {"a finger waits for the mouse to let go",
         {mouseButton(SDL_MOUSEBUTTONDOWN, 5, 5), finger(SDL_FINGERDOWN, 1),
          mouseButton(SDL_MOUSEBUTTONUP, 5, 5), finger(SDL_FINGERUP, 1)},
         "be"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(route(c.events), c.phases) << c.what;
    }
}

using WheelTest = HeadlessFixture;

TEST_F(WheelTest, TheWheelScrollsAsADragWouldWhileScrollingIsOn) {
    auto* scroll = screen->addSubview(std::make_unique<ScrollView>(Rect(0, 0, 200, 400)));
    scroll->setContentSize({200, 1000});
    // The offset can run from 0 to 600, the content's 1000 less the view's 400.
    scroll->setContentOffset({0, 300});
    app->injectWheel({50, 50}, 40.0f);  // a notch up: as a drag down of 40 points
    EXPECT_EQ(scroll->contentOffset().y, 260.0f);
    // 260 + 1000 would be 1260, so the offset stops at 600.
    app->injectWheel({50, 50}, -1000.0f);  // within the content
    EXPECT_EQ(scroll->contentOffset().y, 600.0f);
    scroll->setScrollEnabled(false);
    app->injectWheel({50, 50}, 40.0f);
    EXPECT_EQ(scroll->contentOffset().y, 600.0f);
}

// The fit keeps some height spare: on 1920x1080 a scale of 2.25 would need 1035 pixels, yet 2.0 is
// expected, while 3.0 on 1440 lines needs 1380 and is accepted. The scale doesn't go below 0.5 for
// 100x100, although the window is then 160x230 and larger than the screen.
TEST(WindowScaleTest, LargestQuarterStepThatFits) {
    const struct {
        int w, h;
        float scale;
    } cases[] = {{1366, 768, 1.5f}, {1280, 1024, 2.0f}, {1920, 1080, 2.0f}, {2560, 1440, 3.0f},
                 {800, 600, 1.0f},  {640, 480, 0.75f},  {100, 100, 0.5f}};
    for (const auto& c : cases) {
        EXPECT_EQ(Display::windowScaleFor({320, 460}, c.w, c.h), c.scale) << c.w << "x" << c.h;
    }
}

}  // namespace
}  // namespace pucklane
