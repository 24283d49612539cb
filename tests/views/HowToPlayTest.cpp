#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "HeadlessApplication.h"
#include "platform/Application.h"
#include "platform/Button.h"
#include "platform/Window.h"
#include "views/HowToPlayView.h"

namespace pucklane::test {
namespace {

// Whether the pixel is close to the colour (0xRRGGBBAA, alpha ignored).
bool near(std::uint32_t pixel, int r, int g, int b) {
    auto close = [](std::uint32_t v, int want) {
        const int d = static_cast<int>(v & 0xFFu) - want;
        return d >= -6 && d <= 6;
    };
    return close(pixel >> 24, r) && close(pixel >> 16, g) && close(pixel >> 8, b);
}

TEST(HowToPlayTest, DrawsTheScoringEndAtTheWindowsScaleAndIsLeft) {
    for (float scale : {1.0f, 2.0f}) {
        auto app = makeHeadlessApplication(scale);
        ASSERT_TRUE(app->isReady());
        int closed = 0;
        HowToPlayView* page = HowToPlayView::present(*app, 11, [&] { ++closed; });
        Screenshot shot = app->captureFrame();
        ASSERT_FALSE(shot.empty());
        // The README's picture, when asked for.
        if (const char* dir = std::getenv("PUCKLANE_DOC_SHOTS"); dir != nullptr && scale > 1.0f) {
            shot.savePng(std::string(dir) + "/how-to-play.png");
        }
        // The drawing's wood in the three-point zone, a zone line in black,
        // at the same points whatever the scale.
        auto at = [&](float x, float y) {
            return shot.pixel(static_cast<int>(x * scale), static_cast<int>(y * scale));
        };
        EXPECT_TRUE(near(at(16.0f + 90.0f, 54.0f + 40.0f), 219, 179, 120)) << scale;
        const float line3 = 54.0f + 18.0f + 0.3f * 112.0f;
        EXPECT_TRUE(near(at(16.0f + 100.0f, line3 + 0.5f), 0, 0, 0)) << scale;

        const Button* done = page->doneButton();
        const Point p = done->convertToWindow(Point{60.0f, 20.0f});
        app->touchDown(p, 1.0);
        app->touchUp(p, 1.1);
        app->advanceTime(0.05);
        EXPECT_EQ(closed, 1);
        EXPECT_TRUE(app->window().subviews().empty());
        // Nothing of it is left on screen.
        shot = app->captureFrame();
        EXPECT_FALSE(near(at(16.0f + 90.0f, 54.0f + 40.0f), 219, 179, 120));
    }
}

}  // namespace
}  // namespace pucklane::test
