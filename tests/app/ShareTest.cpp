// "Share" on the replay screen against a real server on 127.0.0.1: the
// finished match's log stored, the link shown and copied, and the link's
// match fetched back as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "FinishedMatchLog.h"
#include "HeadlessApplication.h"
#include "ServerProcess.h"
#include "app/PucklaneAppDelegate.h"
#include "app/ReplaySharing.h"
#include "platform/Alert.h"
#include "platform/Application.h"
#include "platform/Button.h"
#include "record/GameInfo.h"
#include "record/SavedGameFile.h"
#include "tests/record/TempDir.h"
#include "views/ReplayView.h"

namespace pucklane::test {
namespace {

// Each test begins with a finished match already on disk. Starting the game is left to launch(),
// because the server's address has to be in the folder, or absent from it, before the delegate
// starts.
class ShareTest : public ::testing::Test {
  protected:
    void SetUp() override {
        app = makeHeadlessApplication();
        ASSERT_TRUE(app->isReady());
        GameInfo last;
        last.shotLog() = finishedMatchLog();
        // Kept as the game keeps it: the match closed, its totals in.
        const ShotLog::RestState& end = last.shotLog().entries().back().shot.rest;
        last.setCurrentPuck(-1);
        // The log's last rest state holds a side's total and its score separately, so the final
        // figure is their sum.
        last.setBlueScore(end.blueTotal + end.blueScore);
        last.setRedScore(end.redTotal + end.redScore);
        // The delegate is handed the path of its own saved game, not this one; it finds this file
        // by its name in the same folder.
        ASSERT_TRUE(SavedGameFile(dir.file("last-match.data")).write(last, nullptr));
    }
    void TearDown() override {
        // The delegate was built on *app, so it goes first.
        delegate.reset();
        app.reset();
    }
    void launch(const std::string& server) {
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // the delegate looks for the file. An empty name writes no file at all.
        if (!server.empty()) std::ofstream(dir.file("server")) << server << "\n";
        delegate = std::make_unique<PucklaneAppDelegate>(
            *app, SavedGameFile(dir.file(SavedGameFile::kFileName)));
        delegate->applicationDidFinishLaunching(*app);
    }
    // The virtual clock runs (and with it the client's polling) until
    // `done`, for ten seconds of real time at most.
    template <class F>
    bool runUntil(F done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < until) app->advanceTime(0.02);
        // Asked once more, so an answer that came in the last step before the deadline still
        // counts.
        return done();
    }
    const Alert* alertTitled(const std::string& title) const {
        // Ids are tried from 0 to 99, and those without an alert are passed over. Null means no
        // such title yet, which is what the tests wait on.
        for (Alert::Id id = 0; id < 100; ++id) {
            if (const Alert* a = app->alert(id); a != nullptr && a->title() == title) return a;
        }
        return nullptr;
    }
    void tap(View& v) {
        // Halfway across and 10 points below the top edge: a view 80 wide is touched at (40, 10)
        // of its own, then converted to the window's coordinates.
        const Point p = v.convertToWindow(Point{v.bounds().size.width / 2, 10.0f});
        app->touchDown(p, app->now());
        app->touchUp(p, app->now() + 0.05);
        // The finger's lift is stamped 0.05 s ahead, so the clock is moved past it.
        app->advanceTime(0.1);
    }

    TempDir dir;
    std::unique_ptr<Application> app;
    std::unique_ptr<PucklaneAppDelegate> delegate;
};

TEST_F(ShareTest, TheReplayIsStoredAndItsLinkPlaysItBack) {
    // Started before launch() because the port is picked at start and the address is not known
    // until then.
    ServerProcess server(PUCKLANE_SERVER, dir.file("rooms.db"));
    ASSERT_FALSE(server.url().empty());
    launch(server.url());
    ReplayView* replay = delegate->watchLastMatch();
    ASSERT_NE(replay, nullptr);
    ASSERT_NE(replay->shareButton(), nullptr);
    tap(*replay->shareButton());
    ASSERT_TRUE(runUntil([&] { return alertTitled("Match shared") != nullptr; }))
        << (alertTitled("The match was not shared")
                ? alertTitled("The match was not shared")->message()
                : "no answer");
    const std::string link = app->clipboardText();
    const std::string prefix = server.url() + "/#replay=";
    ASSERT_EQ(link.rfind(prefix, 0), 0u) << link;
    EXPECT_NE(alertTitled("Match shared")->message().find(link), std::string::npos);

    // The link's match, fetched as the page fetches it.
    ReplaySharing reader(app->runLoop(), server.url());
    std::optional<ShotLog> back;
    std::string error = "no answer";
    // The callback writes to locals, so the wait below stays in this scope. The "no answer" text
    // marks that it hasn't run: a log or any other error text, even an empty one, ends the wait.
    reader.fetch(link.substr(prefix.size()), [&](std::optional<ShotLog> log, const std::string& e) {
        back = std::move(log);
        error = e;
    });
    ASSERT_TRUE(runUntil([&] { return back.has_value() || error != "no answer"; }));
    ASSERT_TRUE(back.has_value()) << error;
    // Comparing the encoded forms covers the whole log at once.
    EXPECT_EQ(back->encode(), delegate->lastMatch()->shotLog().encode());
}

TEST_F(ShareTest, NoServerNoShare) {
    launch("");
    ReplayView* replay = delegate->watchLastMatch();
    ASSERT_NE(replay, nullptr);
    EXPECT_EQ(replay->shareButton(), nullptr);
}

TEST_F(ShareTest, AServerGoneIsSaid) {
    std::string url;
    {
        // Runs just long enough to give a real address. The destructor at the end of the block
        // waits for the process to exit, so nothing listens there when the game starts.
        ServerProcess gone(PUCKLANE_SERVER, dir.file("rooms.db"));
        url = gone.url();
    }
    ASSERT_FALSE(url.empty());
    launch(url);
    ReplayView* replay = delegate->watchLastMatch();
    ASSERT_NE(replay, nullptr);
    // A known address is enough for the button; the server need not be answering.
    ASSERT_NE(replay->shareButton(), nullptr);
    tap(*replay->shareButton());
    ASSERT_TRUE(runUntil([&] { return alertTitled("The match was not shared") != nullptr; }));
    // A failed share leaves no link on the clipboard.
    EXPECT_EQ(app->clipboardText(), "");
}

}  // namespace
}  // namespace pucklane::test
