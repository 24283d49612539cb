#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "FinishedMatchLog.h"
#include "HeadlessApplication.h"
#include "LaunchedGame.h"
#include "app/PucklaneAppDelegate.h"
#include "platform/Alert.h"
#include "platform/Application.h"
#include "platform/Button.h"
#include "platform/Window.h"
#include "record/GameInfo.h"
#include "record/SavedGameFile.h"
#include "tests/record/TempDir.h"
#include "views/HowToPlayView.h"
#include "views/InfoViewController.h"
#include "views/ReplayView.h"

namespace pucklane::test {
namespace {

// What the page's form for screen readers is given of each screen, and how
// its changes and its focus reach the game (Application::describeFront).
class ScreenFormTest : public ::testing::Test {
  protected:
    void SetUp() override {
        app = makeHeadlessApplication(1.0f);
        ASSERT_TRUE(app->isReady());
        auto record = GameInfo::withDefaults();
        record->setIsRedComputer(false);
        delegate = launchGame(*app, dir, *record);
    }
    void TearDown() override {
        delegate.reset();
        app.reset();
    }
    void flip() {
        delegate->infoButtonPressed(app->window());
        app->advanceTime(1.1);
    }
    std::string front() const { return app->describeFront(); }
    // The id of the control named `label` in the description; -1 for none.
    int idOf(const std::string& label) const {
        const std::string json = front();
        const std::string key = "\"label\":\"" + label + "\",\"id\":";
        const std::size_t at = json.find(key);
        return at == std::string::npos ? -1 : std::atoi(json.c_str() + at + key.size());
    }
    bool has(const std::string& part) const { return front().find(part) != std::string::npos; }

    TempDir dir;
    std::unique_ptr<Application> app;
    std::unique_ptr<PucklaneAppDelegate> delegate;
};

// Every alert and page is a named dialog with its buttons, and Tab goes
// round its buttons alone, as the page's focus does.
TEST_F(ScreenFormTest, AlertsAndPagesAreNamedDialogsReachedByTab) {
    EXPECT_TRUE(has("\"dialog\":\"\"")) << front();  // the game screen is none
    EXPECT_GE(idOf("Settings"), 0) << front();       // its "i" button

    struct Case {
        std::string dialog;
        std::vector<std::string> buttons;
        std::string text;  // what it says besides
    };
    auto checkDialog = [&](const Case& c) {
        SCOPED_TRACE(c.dialog);
        EXPECT_TRUE(has("\"dialog\":\"" + c.dialog + "\"")) << front();
        if (!c.text.empty()) {
            EXPECT_TRUE(has("\"kind\":\"text\",\"label\":\"" + c.text)) << front();
        }
        for (const std::string& b : c.buttons) {
            EXPECT_GE(idOf(b), 0) << b << " in " << front();
        }
        if (c.buttons.empty()) return;
        // Tab reaches each button and nothing under the dialog.
        std::vector<std::string> reached;
        for (std::size_t i = 0; i < app->tabStops().size(); ++i) {
            app->pressKey(Key::Tab);
            auto* b = dynamic_cast<Button*>(app->focusedView());
            reached.push_back(b != nullptr ? b->title() : "?");
            EXPECT_FALSE(has("\"focus\":-1")) << "the form's focus follows";
        }
        for (const std::string& b : c.buttons) {
            EXPECT_NE(std::find(reached.begin(), reached.end(), b), reached.end()) << b;
        }
        EXPECT_EQ(idOf("Settings"), -1) << "the screen under the dialog";
    };

    int answered = -1;
    app->showAlert("Game Over", "Blue wins the match, 21 to 7.", {"Play again", "Watch again"},
                   [&](int button) { answered = button; });
    checkDialog({"Game Over", {"Play again", "Watch again"}, "Blue wins the match"});
    // Tab to "Watch again", and Space presses it (not the first button).
    while (dynamic_cast<Button*>(app->focusedView()) == nullptr ||
           static_cast<Button*>(app->focusedView())->title() != "Watch again") {
        app->pressKey(Key::Tab);
    }
    app->pressKey(Key::Space);
    EXPECT_EQ(answered, 1);
    EXPECT_EQ(app->alertCount(), 0u);

    const Alert::Id round = app->showAlert("End of Round", "Blue scores 4\nBlue 16, Red 7");
    checkDialog({"End of Round", {}, "Blue scores 4 Blue 16, Red 7"});
    app->dismissAlert(round);
    app->advanceTime(0.01);

    HowToPlayView* rules = delegate->showHowToPlay();
    checkDialog({"How to play", {"Done"}, ""});
    EXPECT_TRUE(app->controlFromPage(idOf("Done"), 0));  // the form's button closes it
    app->advanceTime(0.1);
    EXPECT_TRUE(rules == nullptr || app->window().subviews().back().get() != rules);

    GameInfo finished(*delegate->info());
    finished.shotLog() = finishedMatchLog();
    ReplayView* replay =
        app->window().addSubview(std::make_unique<ReplayView>(finished, *app, nullptr, [] {}));
    replay->setShareAction([] {});
    checkDialog({"Watching the match again", {"Done", "Share"}, ""});
    replay->removeFromSuperview();

    flip();
    delegate->online()->openPanel(*delegate->infoViewController()->view());
    app->advanceTime(0.1);
    checkDialog({"Play a friend", {"Done"}, ""});
}

// The settings as the form shows them: every control by its label in its
// state, an unavailable one marked so, sliders in words, the record as text;
// the form's changes and its focus are the game's.
TEST_F(ScreenFormTest, SettingsFormFollowsTheGameAndWorksIt) {
    flip();
    EXPECT_TRUE(has("\"dialog\":\"\"")) << front();
    for (const char* part :
         {"{\"kind\":\"heading\",\"label\":\"Match\"}",
          "\"label\":\"Blue: computer\",\"id\":0,\"value\":0",
          "\"label\":\"Computer skill\",\"id\":2,\"value\":0.3,\"text\":\"0.30\"",
          "\"label\":\"Play to\",\"id\":", "\"options\":[\"11\",\"21\"]",
          "\"kind\":\"text\",\"label\":\"Your record\"",
          "\"label\":\"Take back\",\"id\":", "\"label\":\"Resume\""}) {
        EXPECT_TRUE(has(part)) << part << "\n" << front();
    }
    // No throw yet: Take back is greyed out in the game, and so in the form.
    const int takeBack = idOf("Take back");
    EXPECT_TRUE(
        has("\"label\":\"Take back\",\"id\":" + std::to_string(takeBack) + ",\"disabled\":true"))
        << front();
    EXPECT_FALSE(app->controlFromPage(takeBack, 0));
    EXPECT_FALSE(app->focusFromPage(takeBack));
    // A slider's value from the form, read back in words.
    EXPECT_TRUE(app->controlFromPage(2, 0.75));
    EXPECT_EQ(delegate->info()->aiDifficulty(), 0.75);
    EXPECT_TRUE(has("\"text\":\"0.75\"")) << front();
    EXPECT_FALSE(app->controlFromPage(999, 1));

    // The form's focus on "Vibration": Space toggles Vibration, nothing else.
    const int playTo = delegate->info()->gamePoints();
    const bool vibration = delegate->info()->vibration();
    ASSERT_TRUE(app->focusFromPage(idOf("Vibration")));
    EXPECT_TRUE(has("\"focus\":" + std::to_string(idOf("Vibration"))));
    app->pressKey(Key::Space);
    EXPECT_NE(delegate->info()->vibration(), vibration);
    EXPECT_EQ(delegate->info()->gamePoints(), playTo);
    EXPECT_TRUE(has("\"label\":\"Vibration\",\"id\":" + std::to_string(idOf("Vibration")) +
                    ",\"value\":" + (vibration ? "0" : "1")));
    // And Tab goes on from there, as the page's focus follows.
    app->pressKey(Key::Tab);
    EXPECT_TRUE(has("\"focus\":" + std::to_string(idOf("Vibration") + 1)));
}

}  // namespace
}  // namespace pucklane::test
