/*
 * Measures labels and buttons against their frames, and those frames against the width of the
 * application's area, with text enlarged. The test puts the game screen, an alert and the settings
 * list into one state after another and runs checkFits on each, since each state shows other
 * texts. checkFits walks the view tree, skips labels that are scrolled away and passes the rest on
 * to inArea.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "ContrastProbe.h"
#include "GameScreenFixture.h"
#include "platform/Alert.h"
#include "platform/ScrollView.h"
#include "views/InfoViewController.h"
#include "views/ScoreBoard.h"
#include "views/SettingsList.h"

namespace pucklane::test {
namespace {

// Larger text: every text on every screen, 1.25 times its size, still fits
// its place (no line cut or run into the next) and the screen.
class LargerTextTest : public GameScreenFixture {
  protected:
    void SetUp() override {
        GameScreenFixture::SetUp();
        // Set before any view is built, so the screens are laid out with the larger text already
        // in force.
        app->setTextScale(1.25f);
    }
    // Within the frame, and the frame within the area, wherever it shows.
    void checkFits(View& root, const std::string& where) {
        forEachText(
            root,
            [&](Label& label) {
                if (!shows(label)) return;
                const Rect f = label.frame();
                const Font font = label.font();
                if (label.numberOfLines() == 1) {
                    EXPECT_LE(app->textWidth(label.text(), font), f.size.width + 0.5f)
                        << where << ": \"" << label.text() << "\" is too wide";
                    EXPECT_LE(app->lineHeight(font), f.size.height + 2.0f)
                        << where << ": \"" << label.text() << "\" is too tall";
                } else {
                    // Wraps the text at the frame's width and counts the lines. A line limit of 0
                    // sets no maximum, so then only the height decides: three lines in a frame 60
                    // high pass up to a line height of about 20.6.
                    const int lines = app->lineCount(label.text(), font, f.size.width);
                    if (label.numberOfLines() > 0) {
                        EXPECT_LE(lines, label.numberOfLines()) << where << ": " << label.text();
                    }
                    EXPECT_LE(static_cast<float>(lines) * app->lineHeight(font),
                              f.size.height + 2.0f)
                        << where << ": \"" << label.text() << "\" is too tall";
                }
                inArea(label, where + ": \"" + label.text() + "\"");
            },
            [&](Button& button) {
                // Keeps 8 units of the width free: a button 100 wide may hold a title of at most
                // 92.
                EXPECT_LE(app->textWidth(button.title(), button.font()),
                          button.frame().size.width - 8.0f)
                    << where << ": " << button.title();
                inArea(button, where + ": " + button.title());
            });
    }
    // Not scrolled out of its scrolling view (what is, is reached by scrolling).
    static bool shows(const View& v) {
        // Looks at every scrolling ancestor, as any of them can hide the view. Only a view wholly
        // above or below counts as out: with 0 to 400 in sight, a label 20 high is out at -20 but
        // still checked at -19.
        for (const View* p = v.superview(); p != nullptr; p = p->superview()) {
            if (const auto* scroll = dynamic_cast<const ScrollView*>(p)) {
                const Point o = v.convertPoint(Point{0, 0}, scroll);
                const Rect seen = scroll->bounds();
                if (o.y + v.bounds().size.height <= seen.minY() || o.y >= seen.maxY()) {
                    return false;
                }
            }
        }
        return true;
    }
    // Checks the left and right edges only, so a button scrolled out above or below does not fail.
    void inArea(const View& v, const std::string& what) {
        const Rect r = v.convertRectToWindow(v.bounds());
        EXPECT_GE(r.minX(), -0.5f) << what;
        EXPECT_LE(r.maxX(), Application::kAreaSize.width + 0.5f) << what;
    }
};

TEST_F(LargerTextTest, GameScreenAlertsAndSettings) {
    gi->setIsRedComputer(true);
    build();
    screen->scoreBoard()->setBlueScore(4, 20, 3, 18);
    screen->showHintUntilFirstThrow([] {});
    checkFits(app->window(), "game screen");
    // Released at y 2.4, the throw is refused, and its note takes the place of the turn's note.
    board().dragPuck({0.5f, 2.4f});
    board().throwPuck({0.0f, -3.0f});  // the longest note
    checkFits(app->window(), "a refused throw");
    const Alert::Id over = app->showAlert("Game Over", "Blue wins, 21 to 18", {"Play Again"});
    checkFits(*app->alert(over), "game over");
    app->dismissAlert(over);

    screen->removeFromSuperview();
    // TearDown removes any screen that is not null, so the pointer must not outlast the removal.
    screen = nullptr;
    InfoViewController settings(*gi, [](View&) {});
    View* shown = app->window().addSubview(settings.takeView());
    // Labels out of sight are skipped, so the list is checked in steps of 100. Running 100 past
    // the end and clamping makes sure the bottom is reached: with a maximum of 250 the offsets are
    // 0, 100, 200 and 250. The failure text gives the unclamped step, here 300 for the last.
    for (float y = 0.0f; y <= settings.list()->maxOffsetY() + 100.0f; y += 100.0f) {
        settings.list()->setContentOffset(Point{0, std::min(y, settings.list()->maxOffsetY())});
        checkFits(*shown, "settings at " + std::to_string(int(y)));
    }
}

}  // namespace
}  // namespace pucklane::test
