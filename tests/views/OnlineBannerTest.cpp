#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "HeadlessApplication.h"
#include "platform/Application.h"
#include "platform/Button.h"
#include "platform/Label.h"
#include "platform/Window.h"
#include "views/OnlineBanner.h"

namespace pucklane::test {
namespace {

// Every note of the online banner stays inside it, beside the Rematch button
// when that shows, with and without Larger text.
TEST(OnlineBannerTest, EveryNoteFitsTheBanner) {
    struct Case {
        const char* note;
        bool rematch;
    };
    const Case cases[] = {
        {"Can't reach the server, trying again", false},
        {"Waiting for Red to come back", false},
        {"Joining room k7m2-9xqa-pz...", false},
        {"Waiting for your friend to join", false},
        {"Blue is throwing", false},
        {"Red wants a rematch", true},
        {"You lost", true},
        {"You asked for a rematch", false},
    };
    for (const float scale : {1.0f, 1.25f}) {
        auto app = makeHeadlessApplication();
        ASSERT_TRUE(app->isReady());
        app->setTextScale(scale);
        app->setKeepsDrawnTexts(true);
        // Where the game puts it on the 320-point screen.
        OnlineBanner* banner = app->window().addSubview(
            std::make_unique<OnlineBanner>(Rect(62.0f, 400.0f, 256.0f, 36.0f), [] {}));
        for (const Case& c : cases) {
            banner->setRematchShown(c.rematch);
            banner->setNote(c.note, false);
            const Label& label = *banner->noteLabel();
            app->captureFrame();
            const DrawnText* drawn = nullptr;
            for (const DrawnText& t : app->drawnTexts()) {
                if (t.view == &label) drawn = &t;
            }
            ASSERT_NE(drawn, nullptr) << c.note;
            EXPECT_EQ(drawn->text, c.note);
            EXPECT_FALSE(drawn->cut) << c.note << " at " << scale;
            const Rect inside = label.convertRectToWindow(label.bounds());
            EXPECT_GE(drawn->extent.minX(), inside.minX()) << c.note << " at " << scale;
            EXPECT_LE(drawn->extent.maxX(), inside.maxX()) << c.note << " at " << scale;
            EXPECT_GE(drawn->extent.minY(), inside.minY()) << c.note << " at " << scale;
            EXPECT_LE(drawn->extent.maxY(), inside.maxY()) << c.note << " at " << scale;
            if (c.rematch) {
                EXPECT_LE(label.frame().maxX(), banner->rematchButton()->frame().minX()) << c.note;
            }
        }
    }
}

}  // namespace
}  // namespace pucklane::test
