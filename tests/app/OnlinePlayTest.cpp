#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "HeadlessApplication.h"
#include "ServerProcess.h"
#include "app/DeviceTransport.h"
#include "app/OnlinePlay.h"
#include "app/PucklaneAppDelegate.h"
#include "engine/AimPrediction.h"
#include "engine/Board.h"
#include "engine/LoggedThrow.h"
#include "engine/Replay.h"
#include "engine/Scoring.h"
#include "engine/TickStates.h"
#include "net/Protocol.h"
#include "platform/Alert.h"
#include "platform/Application.h"
#include "platform/Button.h"
#include "platform/Label.h"
#include "platform/Window.h"
#include "record/GameInfo.h"
#include "record/SavedGameFile.h"
#include "tests/record/TempDir.h"
#include "views/BigPuckView.h"
#include "views/FriendPanel.h"
#include "views/MainView.h"
#include "views/PlayerFeedback.h"
#include "views/ReplayView.h"

namespace pucklane::test {
namespace {

// What reaches a device from the server, held back while `holding` (as a
// slow network holds it) and handed on in order once released.
struct Gate {
    bool holding = false;
    std::deque<std::string> held;
    net::Transport::Handler* handler = nullptr;
    void release() {
        holding = false;
        while (!held.empty() && handler != nullptr) {
            const std::string text = std::move(held.front());
            held.pop_front();
            handler->received(text);
        }
    }
};

class GatedTransport final : public net::Transport, net::Transport::Handler {
  public:
    GatedTransport(RunLoop& loop, Gate& gate) : inner_(loop), gate_(gate) {}
    void open(const std::string& url, net::Transport::Handler& handler) override {
        handler_ = &handler;
        gate_.handler = &handler;
        gate_.held.clear();
        inner_.open(url, *this);
    }
    void send(const std::string& text) override { inner_.send(text); }
    void close() override { inner_.close(); }

  private:
    void opened() override { handler_->opened(); }
    void received(const std::string& text) override {
        if (gate_.holding) {
            gate_.held.push_back(text);
        } else {
            handler_->received(text);
        }
    }
    void closed(const std::string& why) override { handler_->closed(why); }

    DeviceTransport inner_;
    Gate& gate_;
    net::Transport::Handler* handler_ = nullptr;
};

// One device: the game headless, with a folder of its own.
struct Device {
    Device() : app(makeHeadlessApplication()) {}
    void launch(OnlinePlay::Start start = {}) {
        delegate = std::make_unique<PucklaneAppDelegate>(
            *app, SavedGameFile(dir.file(SavedGameFile::kFileName)));
        delegate->setTransports(
            [this] { return std::make_unique<GatedTransport>(app->runLoop(), gate); });
        delegate->setOnlineStart(std::move(start));
        delegate->applicationDidFinishLaunching(*app);
    }
    OnlinePlay& online() const { return *delegate->online(); }
    // The alert up with this title, if any.
    Alert* alert(const std::string& title) const {
        for (Alert::Id id = 1; id < 1000; ++id) {
            if (Alert* a = app->alert(id); a != nullptr && a->title() == title) return a;
        }
        return nullptr;
    }
    void tap(Point p) {
        app->touchDown(p, app->now());
        app->touchUp(p, app->now() + 0.05);
        app->advanceTime(0.1);
    }
    // The settings screen, flipped to and come to rest.
    void toSettings() {
        delegate->infoButtonPressed(app->window());
        app->advanceTime(1.1);
    }
    Board& board() const { return delegate->mainView()->board(); }
    bool onlineShown() const {
        return delegate->mainView() != nullptr && &board().gi() != delegate->info() &&
               online().isPlaying();
    }

    TempDir dir;
    Gate gate;
    std::unique_ptr<Application> app;
    std::unique_ptr<PucklaneAppDelegate> delegate;
};

// The server has said it is this device's turn and its board is there: at
// rest on one of this side's pucks. (Until the server's word on a throw
// arrives, the note still names the side that threw.)
bool toldToThrow(const Device& d) {
    const PuckColor side = d.online().seat() == 0 ? PuckColor::Blue : PuckColor::Red;
    return d.online().note() == "Your turn" && d.board().match().whoseTurn() == side &&
           d.board().animationTimer() == 0;
}

// A label showing `text` in `v`'s tree, if any.
const Label* labelIn(const View& v, const std::string& text) {
    if (const auto* l = dynamic_cast<const Label*>(&v); l != nullptr && l->text() == text) return l;
    for (const auto& sub : v.subviews()) {
        if (const Label* l = labelIn(*sub, text)) return l;
    }
    return nullptr;
}

// A throw up the board that comes to rest on it, past the foul line.
BoardPoint throwThatStays(const Board& board) {
    const Match& m = board.match();
    BoardPoint v{0.0f, -4.3f};
    for (int k = 0; k < 60; ++k) {
        const AimPrediction a = AimPrediction::of(m, m.puck(m.activePuckIndex()).location(), v);
        if (!a.refusal && a.staysInPlay && !a.foul) break;
        v.y += 0.05f;  // slower, till it stays on the board
    }
    return v;
}

bool puckTakesAFinger(const Device& d) {
    return static_cast<const BigPuckView*>(d.board().activePuck().bigView())
        ->isUserInteractionEnabled();
}

bool samePucks(const Board& a, const Board& b) {
    for (int i = 0; i < Match::kPucks; ++i) {
        const PuckBody& p = a.match().puck(i);
        const PuckBody& q = b.match().puck(i);
        if (p.status() != q.status() || p.location().x != q.location().x ||
            p.location().y != q.location().y) {
            return false;
        }
    }
    return a.match().puckNum() == b.match().puckNum() &&
           a.match().blueTotal() == b.match().blueTotal() &&
           a.match().redTotal() == b.match().redTotal();
}

class OnlinePlayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        server = std::make_unique<ServerProcess>(PUCKLANE_SERVER, db.file("rooms.db"));
        ASSERT_FALSE(server->url().empty()) << "the server did not start";
    }
    void TearDown() override {
        viewer.delegate.reset();
        blue.delegate.reset();
        red.delegate.reset();
        server.reset();
    }

    // Runs both devices (their virtual clocks a step at a time, the sockets
    // in real time) until `done`, for up to `seconds` of real time.
    bool until(const std::function<bool()>& done, double seconds = 30.0) {
        const auto end = std::chrono::steady_clock::now() +
                         std::chrono::milliseconds(static_cast<int>(seconds * 1000));
        while (std::chrono::steady_clock::now() < end) {
            if (done()) return true;
            for (Device* d : {&blue, &red, &viewer}) {
                if (d->delegate) d->app->advanceTime(0.02);
            }
            ::usleep(2000);
        }
        return done();
    }

    // Blue invites (a match to `points`), Red joins with the link's server
    // and room. `launched`: Blue's game is running already.
    void startMatch(int points = 21, bool launched = false) {
        if (!launched) blue.launch({server->url(), std::nullopt, {}, {}, {}});
        blue.delegate->info()->setGamePoints(points);
        blue.online().invite();
        ASSERT_TRUE(until([&] { return blue.online().seat() == 0; })) << "no room made";
        red.launch({std::nullopt,
                    InviteLink::Invite{server->url(), blue.online().session()->room()},
                    {},
                    {},
                    {}});
        ASSERT_TRUE(until([&] { return blue.onlineShown() && red.onlineShown(); }));
    }

    // A finger's throw of the puck on the start spot, up the board.
    static void touchThrow(Device& d) {
        Application& a = *d.app;
        const Point start{192.5f, 346.0f};  // board (0.5, 5.6), the camera at the throwing end
        const double t0 = a.now();
        a.touchDown(start, t0);
        for (int i = 1; i <= 9; ++i) {
            a.advanceTime(0.01);
            a.touchMove({start.x, start.y - 9.0f * float(i)}, t0 + 0.01 * i);
        }
        a.touchUp({start.x, start.y - 81.0f}, t0 + 0.09);
    }

    // The side to throw throws (a finger, or the velocity given); both
    // boards come to the next turn alike.
    // `animated`: the watcher must be seen playing the throw (a launch that
    // reaches it while its board still pauses after the last throw is shown
    // at its end instead).
    void throwAndSettle(Device& thrower, Device& watcher, std::optional<BoardPoint> velocity,
                        bool animated = true) {
        // A board comes to rest before the server's word that the turn is
        // this side's: a player throws once told.
        ASSERT_TRUE(until([&] { return toldToThrow(thrower); })) << thrower.online().note();
        const int turn = thrower.board().match().puckNum();
        if (velocity) {
            thrower.board().throwPuck(*velocity);
        } else {
            touchThrow(thrower);
        }
        // The other device plays the throw from its launch...
        ASSERT_TRUE(!animated || until([&] {
            return watcher.board().match().puckNum() == turn &&
                   watcher.board().animationTimer() != 0;
        })) << "turn "
            << turn << " not animated";
        // ... and both come to the same rest.
        ASSERT_TRUE(until(
            [&] {
                return thrower.board().match().puckNum() != turn &&
                       watcher.board().match().puckNum() != turn &&
                       samePucks(thrower.board(), watcher.board()) &&
                       thrower.board().animationTimer() == 0 &&
                       watcher.board().animationTimer() == 0;
            },
            30.0))
            << "turn " << turn << ": " << thrower.board().match().puckNum() << " "
            << thrower.board().match().blueTotal() << "-" << thrower.board().match().redTotal()
            << " / " << watcher.board().match().puckNum() << " "
            << watcher.board().match().blueTotal() << "-" << watcher.board().match().redTotal()
            << " " << samePucks(thrower.board(), watcher.board());
    }

    TempDir db;
    std::unique_ptr<ServerProcess> server;
    Device blue;
    Device red;
    Device viewer;  // watching, in the tests that watch
};

TEST_F(OnlinePlayTest, TwoDevicesPlayOneMatchAndTheLocalMatchIsKept) {
    startMatch();
    // The local match as it was when the online one began.
    const GameInfo local = *blue.delegate->info();
    EXPECT_EQ(blue.online().note(), "Your turn");
    EXPECT_EQ(red.online().note(), "Blue is throwing");
    // Only the side to throw takes the puck.
    EXPECT_EQ(red.online().seat(), 1);
    // The banner says whose turn it is, not a note over the board; the hint
    // shows where this device's side throws, and a friend's throw is not this
    // device's first.
    const auto feedback = [](const Device& d) { return d.delegate->mainView()->feedback(); };
    EXPECT_TRUE(feedback(blue)->notes().empty());
    EXPECT_TRUE(feedback(red)->notes().empty());
    EXPECT_TRUE(feedback(blue)->isHintShown());
    EXPECT_FALSE(feedback(red)->isHintShown());

    // A player away from the window is told of the friend's throw, never of
    // their own.
    std::vector<std::string> toldBlue;
    std::vector<std::string> toldRed;
    blue.delegate->setYourTurn([&](const std::string& text) { toldBlue.push_back(text); });
    red.delegate->setYourTurn([&](const std::string& text) { toldRed.push_back(text); });

    throwAndSettle(blue, red, std::nullopt);
    EXPECT_EQ(toldRed, std::vector<std::string>{"Your turn against Blue: 0-0"});
    EXPECT_TRUE(toldBlue.empty());
    EXPECT_FALSE(feedback(blue)->isHintShown());
    EXPECT_TRUE(feedback(red)->isHintShown());
    EXPECT_TRUE(red.delegate->firstThrowHint().isPending());
    EXPECT_TRUE(until([&] {
        return red.online().note() == "Your turn" && blue.online().note() == "Red is throwing";
    })) << red.online().note()
        << " / " << blue.online().note();
    throwAndSettle(red, blue, std::nullopt);
    EXPECT_EQ(toldBlue, std::vector<std::string>{"Your turn against Red: 0-0"});
    EXPECT_EQ(toldRed.size(), 1u);
    throwAndSettle(blue, red, BoardPoint{0.0f, -4.4f});
    EXPECT_EQ(blue.board().match().puckNum(), 3);

    // The saved local match was never the online one's.
    blue.delegate->applicationWillTerminate(*blue.app);
    std::unique_ptr<GameInfo> saved = SavedGameFile(blue.dir.file(SavedGameFile::kFileName)).read();
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->currentPuck(), local.currentPuck());
    for (int i = 0; i < Match::kPucks; ++i) {
        EXPECT_EQ(saved->getPuckX(i), local.getPuckX(i)) << i;
    }

    // Leaving goes back to it.
    blue.online().leave();
    ASSERT_NE(blue.delegate->mainView(), nullptr);
    EXPECT_EQ(&blue.board().gi(), blue.delegate->info());
    EXPECT_FALSE(blue.online().place().seat());
}

// A third device follows the match from a watch link: the match as it
// stands, then each throw as it comes, animated; its pucks take no finger
// and it holds no seat.
TEST_F(OnlinePlayTest, AWatcherFollowsTheMatchAndHoldsNoSeat) {
    startMatch();
    throwAndSettle(blue, red, std::nullopt);
    const std::string room = blue.online().session()->room();
    viewer.launch({std::nullopt, std::nullopt, {}, {}, InviteLink::Invite{server->url(), room}});
    ASSERT_TRUE(until([&] {
        return viewer.onlineShown() && samePucks(viewer.board(), red.board()) &&
               viewer.board().animationTimer() == 0;
    })) << viewer.online().note();
    EXPECT_TRUE(viewer.online().isWatching());
    EXPECT_EQ(viewer.online().seat(), -1);
    EXPECT_EQ(viewer.online().note(), "Watching: Red is throwing");
    EXPECT_FALSE(puckTakesAFinger(viewer));
    throwAndSettle(red, viewer, std::nullopt);
    ASSERT_TRUE(until([&] { return samePucks(viewer.board(), blue.board()); }));
    EXPECT_EQ(viewer.online().note(), "Watching: Blue is throwing");
    EXPECT_FALSE(puckTakesAFinger(viewer));
    EXPECT_TRUE(viewer.online().place().seats().empty());
    EXPECT_FALSE(viewer.online().place().seat());
    // The players go on as before.
    throwAndSettle(blue, red, std::nullopt);
    ASSERT_TRUE(until([&] { return samePucks(viewer.board(), red.board()); }));
}

// Blue's game ends while Red throws, and starts again: the throw made
// meanwhile plays on Blue's board, at 4x, to the server's rest; the next
// time, a tap on the screen skips to the match as it is.
TEST_F(OnlinePlayTest, ComingBackPlaysTheThrowsMadeMeanwhileQuickerOrSkipsThem) {
    startMatch();
    for (const bool skip : {false, true}) {
        SCOPED_TRACE(skip ? "skipped" : "played");
        throwAndSettle(blue, red, std::nullopt);
        blue.delegate->applicationWillTerminate(*blue.app);
        blue.delegate.reset();
        const int turn = red.board().match().puckNum();
        ASSERT_TRUE(until([&] { return toldToThrow(red); })) << red.online().note();
        red.board().throwPuck(BoardPoint{0.03f, -4.2f});
        ASSERT_TRUE(until([&] {
            return red.board().match().puckNum() != turn && red.board().animationTimer() == 0 &&
                   red.online().session()->unconfirmed() == 0;
        })) << red.online().note();
        blue.launch();
        ASSERT_TRUE(until([&] {
            return blue.onlineShown() && blue.online().isCatchingUp() &&
                   blue.board().match().puckNum() == turn && blue.board().animationTimer() != 0;
        })) << "the missed throw does not play";
        EXPECT_EQ(blue.delegate->onlineClock().speed(), 4.0);
        if (skip) blue.tap({160.0f, 240.0f});
        ASSERT_TRUE(until([&] {
            return !blue.online().isCatchingUp() && blue.board().animationTimer() == 0 &&
                   samePucks(blue.board(), red.board());
        }));
        EXPECT_EQ(blue.delegate->onlineClock().speed(), 1.0);
        ASSERT_TRUE(until([&] { return toldToThrow(blue); })) << blue.online().note();
    }
}

// Blue plays in a room, then invites to another; Red throws in the first
// meanwhile. Opening the panel, Blue's list looks the first room up anew:
// Blue's turn there, listed as such.
TEST_F(OnlinePlayTest, YourMatchesLooksUpTheRoomsNotOnScreen) {
    startMatch();
    throwAndSettle(blue, red, std::nullopt);
    const std::string first = blue.online().session()->room();
    blue.online().invite();
    ASSERT_TRUE(until(
        [&] { return blue.online().seat() == 0 && blue.online().session()->room() != first; }));
    ASSERT_TRUE(until([&] { return toldToThrow(red); })) << red.online().note();
    const int turn = red.board().match().puckNum();
    red.board().throwPuck(BoardPoint{0.03f, -4.2f});
    ASSERT_TRUE(until([&] {
        return red.board().match().puckNum() != turn && red.online().session()->unconfirmed() == 0;
    }));
    const auto listedTurn = [&] {
        for (const OnlinePlace::Seat& s : blue.online().place().seats()) {
            if (s.room == first) return s.toThrow;
        }
        return -2;
    };
    EXPECT_EQ(listedTurn(), 1);  // as last heard: Red's
    blue.toSettings();
    blue.tap({254.0f, 24.0f});
    ASSERT_NE(blue.online().panel(), nullptr);
    ASSERT_TRUE(until([&] { return listedTurn() == 0; })) << "the room was not looked up";
    FriendPanel& panel = *blue.online().panel();
    ASSERT_EQ(panel.rowsShown(), 2);
    EXPECT_NE(panel.rowLabel(1)->text().find("Your turn"), std::string::npos)
        << panel.rowLabel(1)->text();
}

TEST_F(OnlinePlayTest, ARestartedDeviceTakesItsSeatBack) {
    startMatch();
    throwAndSettle(blue, red, BoardPoint{0.05f, -4.2f});
    // Red's game ends and starts again: the same room, the same seat.
    red.delegate->applicationWillTerminate(*red.app);
    red.delegate.reset();
    ASSERT_TRUE(until([&] { return blue.online().note() == "Waiting for Red to come back"; }));
    red.launch();
    ASSERT_TRUE(until([&] { return red.onlineShown() && red.online().seat() == 1; }));
    EXPECT_TRUE(samePucks(blue.board(), red.board()));
    ASSERT_TRUE(until([&] { return blue.online().note() == "Red is throwing"; }));
    throwAndSettle(red, blue, BoardPoint{0.02f, -4.1f});
}

TEST_F(OnlinePlayTest, APuckWaitsForTheServersWordThatItIsItsTurn) {
    startMatch();
    ASSERT_TRUE(until([&] { return toldToThrow(blue); }));
    // The server's word on Blue's throw is held up on its way to Red: Blue's
    // board comes to Red's turn, Red's shows nothing thrown yet.
    red.gate.holding = true;
    blue.board().throwPuck({0.05f, -4.2f});
    ASSERT_TRUE(until([&] {
        return !red.gate.held.empty() && blue.board().match().puckNum() == 1 &&
               blue.board().animationTimer() == 0;
    }));
    EXPECT_EQ(red.online().note(), "Blue is throwing");
    EXPECT_EQ(blue.online().note(), "Red is throwing");
    EXPECT_FALSE(puckTakesAFinger(red));
    // A finger's throw now is not taken.
    touchThrow(red);
    ASSERT_FALSE(until([&] { return red.board().animationTimer() != 0; }, 1.0));
    EXPECT_EQ(red.board().match().puckNum(), 0);

    red.gate.release();
    ASSERT_TRUE(until([&] { return toldToThrow(red); })) << red.online().note();
    EXPECT_TRUE(puckTakesAFinger(red));
    throwAndSettle(red, blue, BoardPoint{0.02f, -4.1f});
}

const char* const kCantReach = "Can't reach the server, trying again";

TEST_F(OnlinePlayTest, ThePanelOpensAgainAfterDoneAndTakesItsTaps) {
    blue.launch({server->url(), std::nullopt, {}, {}, {}});
    blue.toSettings();
    ASSERT_EQ(blue.delegate->mainView(), nullptr);
    const GameInfo settings = *blue.delegate->info();
    const Point playFriend{254.0f, 24.0f};
    for (int opening = 1; opening <= 3; ++opening) {
        blue.tap(playFriend);
        FriendPanel* panel = blue.online().panel();
        ASSERT_NE(panel, nullptr) << "opening " << opening;
        ASSERT_NE(panel->superview(), nullptr) << "opening " << opening;
        // Where Leave sits when shown, over the settings' sliders: the
        // panel's, not theirs.
        blue.tap({233.0f, 285.0f});
        blue.tap(panel->doneButton()->convertToWindow(Point{30.0f, 14.0f}));
        EXPECT_EQ(blue.online().panel(), nullptr) << "opening " << opening;
    }
    EXPECT_TRUE(*blue.delegate->info() == settings);
}

TEST_F(OnlinePlayTest, AnUnreachableServerIsSaidAtOnceAndTriedAgain) {
    const int port = server->port();
    const std::string url = server->url();
    server->stop();
    blue.launch({url, std::nullopt, {}, {}, {}});
    blue.toSettings();
    blue.tap({254.0f, 24.0f});
    FriendPanel* panel = blue.online().panel();
    ASSERT_NE(panel, nullptr);
    panel->invitePressed();
    // No link to send while there is no room.
    const double asked = blue.app->now();
    ASSERT_TRUE(until([&] {
        return panel->note().find(kCantReach) != std::string::npos || blue.app->now() - asked > 5.0;
    }));
    EXPECT_LE(blue.app->now() - asked, 5.0) << panel->note();
    EXPECT_NE(panel->note().find(kCantReach), std::string::npos) << panel->note();
    EXPECT_TRUE(panel->link().empty());
    EXPECT_TRUE(panel->linkLabel()->isHidden());
    EXPECT_TRUE(panel->sendButton()->isHidden());

    // A game started with a link to that server says so on the board at once.
    red.launch({std::nullopt, InviteLink::Invite{url, "k7m29xqapz"}, {}, {}, {}});
    const double launched = red.app->now();
    ASSERT_TRUE(until([&] { return red.online().note() == kCantReach; }, 5.0))
        << red.online().note();
    EXPECT_LT(red.app->now() - launched, 1.0);

    // The server comes up: the invite, tried on meanwhile, makes its room.
    server = std::make_unique<ServerProcess>(PUCKLANE_SERVER, db.file("rooms.db"), port);
    ASSERT_FALSE(server->url().empty());
    ASSERT_TRUE(until([&] { return blue.online().seat() == 0 && !panel->link().empty(); }))
        << panel->note();
    EXPECT_FALSE(panel->linkLabel()->isHidden());
    EXPECT_NE(panel->link().find(InviteLink::formatRoomName(blue.online().session()->room())),
              std::string::npos);
}

TEST_F(OnlinePlayTest, AServerDownLongerThanAnyGiveUpLosesNothing) {
    startMatch();
    throwAndSettle(blue, red, BoardPoint{0.05f, -4.2f});
    // The server has Blue's throw (else Red's would reach it out of turn).
    ASSERT_TRUE(until([&] { return toldToThrow(red); }));
    const int port = server->port();
    server->stop(SIGKILL);
    ASSERT_TRUE(until([&] {
        return blue.online().note() == kCantReach && red.online().note() == kCantReach;
    })) << blue.online().note()
        << " / " << red.online().note();
    // A throw while the server is away lies where it rested, waiting.
    const int thrown = red.board().match().activePuckIndex();
    const BoardPoint v = throwThatStays(red.board());
    red.board().throwPuck(v);
    ASSERT_TRUE(until([&] {
        return red.board().match().puckNum() == 2 && red.board().animationTimer() == 0 &&
               red.online().isThrowUnsent();
    }));
    const BoardPoint rest = red.board().match().puck(thrown).location();
    ASSERT_EQ(red.board().match().puck(thrown).status(), PuckStatus::InPlay) << v.y;
    ASSERT_LT(rest.y, 5.0f);
    // 45 s of the devices' clocks, longer than a device ever waited before
    // giving up: both keep the match and their seats; nothing else is thrown.
    const double downSince = red.app->now();
    int fingerTries = 0;
    ASSERT_TRUE(until(
        [&] {
            if (red.app->now() - downSince > 15.0 * (fingerTries + 1) && fingerTries < 2) {
                ++fingerTries;
                touchThrow(red);
            }
            return red.app->now() - downSince >= 45.0;
        },
        120.0));
    for (Device* d : {&blue, &red}) {
        EXPECT_TRUE(d->onlineShown());
        EXPECT_TRUE(d->online().isInRoom());
        EXPECT_TRUE(d->online().place().seat());
        EXPECT_EQ(d->online().note(), kCantReach);
        EXPECT_EQ(d->app->alertCount(), 0u);
    }
    EXPECT_EQ(red.board().match().puckNum(), 2);
    EXPECT_EQ(red.board().animationTimer(), 0);
    EXPECT_FALSE(puckTakesAFinger(red));
    EXPECT_EQ(red.board().match().puck(thrown).location().x, rest.x);
    EXPECT_EQ(red.board().match().puck(thrown).location().y, rest.y);
    EXPECT_TRUE(red.online().isThrowUnsent());
    // Marked on the board, and the reason nothing else is thrown said.
    const View& screen = *red.delegate->mainView();
    EXPECT_NE(labelIn(screen, "Not sent yet"), nullptr);
    EXPECT_NE(
        labelIn(screen, "Your throw is sent when the server is back. No other throw until then."),
        nullptr);
    EXPECT_EQ(blue.board().match().puckNum(), 1);
    server = std::make_unique<ServerProcess>(PUCKLANE_SERVER, db.file("rooms.db"), port);
    ASSERT_FALSE(server->url().empty());
    ASSERT_TRUE(until(
        [&] {
            return blue.board().match().puckNum() == 2 && samePucks(blue.board(), red.board()) &&
                   blue.online().note() == "Your turn";
        },
        30.0));
    // Sent once, where it rested.
    EXPECT_FALSE(red.online().isThrowUnsent());
    EXPECT_EQ(labelIn(*red.delegate->mainView(), "Not sent yet"), nullptr);
    EXPECT_EQ(blue.board().match().puck(thrown).location().y, rest.y);
    EXPECT_EQ(red.online().session()->unconfirmed(), 0u);
    throwAndSettle(blue, red, BoardPoint{-0.05f, -4.2f});
    EXPECT_EQ(red.board().match().puckNum(), 3);
}

TEST_F(OnlinePlayTest, NoRoundEndsOnOneDeviceWhileTheServerIsAway) {
    startMatch();
    for (int turn = 0; turn < 7; ++turn) {
        Device& thrower = turn % 2 == 0 ? blue : red;
        throwAndSettle(thrower, turn % 2 == 0 ? red : blue, throwThatStays(thrower.board()), false);
    }
    ASSERT_TRUE(until([&] { return toldToThrow(red); }));
    const int port = server->port();
    server->stop(SIGKILL);
    ASSERT_TRUE(until([&] { return red.online().note() == kCantReach; }));
    // The round's last throw, made while the server is away: the board goes
    // on, but no End of Round is said until the server has the throw.
    red.board().throwPuck(throwThatStays(red.board()));
    bool roundEndSaid = false;
    ASSERT_TRUE(until([&] {
        roundEndSaid = roundEndSaid || red.alert("End of Round") || blue.alert("End of Round");
        return red.board().match().puckNum() != 7 && red.board().animationTimer() == 0 &&
               red.online().isThrowUnsent();
    }));
    EXPECT_FALSE(roundEndSaid);
    server = std::make_unique<ServerProcess>(PUCKLANE_SERVER, db.file("rooms.db"), port);
    ASSERT_FALSE(server->url().empty());
    ASSERT_TRUE(until([&] {
        return !red.online().isThrowUnsent() &&
               blue.board().match().puckNum() == red.board().match().puckNum() &&
               blue.board().animationTimer() == 0 && samePucks(blue.board(), red.board());
    })) << blue.board().match().puckNum()
        << " / " << red.board().match().puckNum();
    EXPECT_EQ(blue.board().match().blueTotal() + blue.board().match().redTotal(),
              red.board().match().blueTotal() + red.board().match().redTotal());
}

TEST_F(OnlinePlayTest, LeaveAsksThenTellsTheFriendAndEndsTheRoom) {
    startMatch();
    throwAndSettle(blue, red, BoardPoint{0.05f, -4.2f});
    const std::string room = blue.online().session()->room();
    const auto ask = [&](int button) {
        blue.online().requestLeave();
        Alert* asked = blue.alert("Leave this match?");
        ASSERT_NE(asked, nullptr);
        EXPECT_EQ(asked->message(), "Your friend can't continue it.");
        EXPECT_EQ(asked->buttonTitles(), (std::vector<std::string>{"Leave", "Stay"}));
        asked->pressButton(button);
    };
    ask(1);  // Stay
    EXPECT_TRUE(blue.onlineShown());
    // Left while the server is away: the leave reaches it once it is back.
    const int port = server->port();
    server->stop(SIGKILL);
    ASSERT_TRUE(until([&] { return blue.online().note() == kCantReach; }));
    ask(0);
    EXPECT_FALSE(blue.online().isInRoom());
    EXPECT_EQ(&blue.board().gi(), blue.delegate->info());
    ASSERT_FALSE(until([&] { return red.alert("Play a friend") != nullptr; }, 0.5));
    server = std::make_unique<ServerProcess>(PUCKLANE_SERVER, db.file("rooms.db"), port);
    ASSERT_FALSE(server->url().empty());
    // The friend hears of it and goes back to its own match.
    ASSERT_TRUE(until([&] { return red.alert("Play a friend") != nullptr; }));
    EXPECT_EQ(red.alert("Play a friend")->message(), "Blue left the match");
    EXPECT_FALSE(red.online().isInRoom());
    EXPECT_FALSE(red.online().place().seat());
    EXPECT_EQ(&red.board().gi(), red.delegate->info());
    red.alert("Play a friend")->pressButton(0);
    // The room stays ended: joining it again says why.
    red.delegate.reset();
    red.launch({std::nullopt, InviteLink::Invite{server->url(), room}, {}, {}, {}});
    ASSERT_TRUE(until([&] { return red.alert("Play a friend") != nullptr; }));
    EXPECT_EQ(red.alert("Play a friend")->message(), "Blue left the match");
    EXPECT_FALSE(red.online().isInRoom());
}

// The friend's throw slides here through the very ticks it slid through on
// the thrower's device, and comes to rest where the server's engine brought
// it, whatever the friend's device says it worked out (a digest that lies).
TEST_F(OnlinePlayTest, AFriendsThrowSlidesAsOnTheThrowersAndRestsWhereTheServersEngineBroughtIt) {
    startMatch();
    ASSERT_TRUE(until([&] { return toldToThrow(blue); }));
    TickStates thrower(60);
    TickStates watcher(60);
    blue.board().addObserver(&thrower);
    red.board().addObserver(&watcher);
    blue.board().throwPuck({0.05f, -4.2f});
    ASSERT_TRUE(until([&] { return red.board().animationTimer() != 0; }));
    ASSERT_TRUE(until([&] { return red.board().animationTimer() == 0; }));
    blue.board().removeObserver(&thrower);
    red.board().removeObserver(&watcher);
    ASSERT_GE(thrower.frames().size(), 30u);
    EXPECT_EQ(watcher.json(), thrower.json());

    ASSERT_TRUE(until([&] { return toldToThrow(red); }));
    ASSERT_TRUE(until(
        [&] { return blue.board().animationTimer() == 0 && blue.board().match().puckNum() == 1; }));
    net::ClientSession& session = *red.online().session();
    ASSERT_TRUE(session.match());
    const int puck = red.board().match().activePuckIndex();
    const BoardPoint from = red.board().activePuck().getLocation();
    const BoardPoint velocity{0.05f, -4.2f};
    const auto worked = session.match()->predict(puck, from, velocity);
    ASSERT_TRUE(worked);
    session.sendLaunch(puck, from, velocity, worked->rest.digest() ^ 1);
    // Blue's board shows the server's result, the next turn set up.
    ASSERT_TRUE(until(
        [&] { return blue.board().match().puckNum() == 2 && blue.board().animationTimer() == 0; }));
    for (int i = 0; i < Match::kPucks; ++i) {
        const PuckRest& want = worked->rest.pucks[static_cast<std::size_t>(i)];
        const PuckBody& p = blue.board().match().puck(i);
        if (want.status != static_cast<int>(PuckStatus::InPlay)) continue;
        EXPECT_EQ(p.location().x, want.x) << i;
        EXPECT_EQ(p.location().y, want.y) << i;
    }
}

TEST_F(OnlinePlayTest, RematchFromEitherSideAndTakeBackAfterwardsChangesNothing) {
    // A throw of the local match first: one to take back, until the online
    // match begins.
    blue.launch({server->url(), std::nullopt, {}, {}, {}});
    blue.board().throwPuck({0.0f, -4.2f});
    ASSERT_TRUE(until([&] { return blue.delegate->canTakeBack(); }));
    startMatch(11, true);
    EXPECT_FALSE(blue.delegate->canTakeBack());
    // Blue lays its pucks side by side in the three zone, Red throws off
    // the side: one round ends the match to 11.
    for (int throws = 1; throws <= 32; ++throws) {
        // The server's word on the last throw: the next turn, or the end.
        ASSERT_TRUE(until([&] {
            return blue.online().note() == "You won" || toldToThrow(blue) || toldToThrow(red);
        })) << blue.online().note()
            << " / " << red.online().note();
        if (blue.online().note() == "You won") break;
        const bool blueThrows = toldToThrow(blue);
        Device& thrower = blueThrows ? blue : red;
        BoardPoint v{3.0f, -1.0f};
        if (blueThrows) {
            const Match& m = blue.board().match();
            const BoardPoint from = m.puck(m.activePuckIndex()).location();
            bool found = false;
            for (int k = 0; k < 400 && !found; ++k) {
                // Across the board, then a little harder each time across.
                const BoardPoint tried{-0.3f + 0.03f * float(k % 20), -3.0f - 0.1f * float(k / 20)};
                const AimPrediction a = AimPrediction::of(m, from, tried);
                found = !a.refusal && a.staysInPlay && zonePoints(double(a.rest.y)) == 3;
                if (found) v = tried;
            }
            ASSERT_TRUE(found) << "no throw to the three zone at throw " << throws;
        }
        ASSERT_NO_FATAL_FAILURE(throwAndSettle(thrower, blueThrows ? red : blue, v, false));
    }
    ASSERT_EQ(blue.online().note(), "You won");
    ASSERT_TRUE(until([&] { return red.online().note() == "You lost"; })) << red.online().note();
    // Each device keeps the match with its log, every throw in exact ticks,
    // as the other does and as the server keeps it; it replays to every
    // logged rest state.
    const std::string exported = db.file("room.data");
    const std::string command = std::string(PUCKLANE_SERVER) + " --db " + db.file("rooms.db") +
                                " --export " + blue.online().session()->room() + " " + exported +
                                " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::unique_ptr<GameInfo> onServer = SavedGameFile(exported).read();
    ASSERT_NE(onServer, nullptr);
    ASSERT_NE(blue.delegate->lastMatch(), nullptr);
    EXPECT_EQ(onServer->shotLog().encode(), blue.delegate->lastMatch()->shotLog().encode());
    for (Device* d : {&blue, &red}) {
        const GameInfo* last = d->delegate->lastMatch();
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->shotLog().encode(), blue.delegate->lastMatch()->shotLog().encode());
        const std::unique_ptr<GameInfo> kept = SavedGameFile(d->delegate->lastMatchPath()).read();
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->shotLog().encode(), last->shotLog().encode());
        Replay replay(*kept);
        Replay::Step step;
        int throws = 0;
        while (replay.next(step)) {
            if (!step.isThrow) continue;
            ++throws;
            EXPECT_TRUE(step.endedAsLogged) << "throw " << throws;
        }
        EXPECT_GE(throws, 8);
        for (const ShotLog::Entry& e : kept->shotLog().entries()) {
            EXPECT_TRUE(e.kind != ShotLog::Entry::Kind::Throw ||
                        e.shot.launchClock == ShotLog::Throw::kExactTicks);
        }
    }
    // Each device's Game Over says how it went for its player, and offers a rematch.
    ASSERT_TRUE(until([&] { return blue.alert("Game Over") && red.alert("Game Over"); }));
    EXPECT_EQ(blue.alert("Game Over")->message().rfind("You won, ", 0), 0u);
    EXPECT_EQ(red.alert("Game Over")->message().rfind("You lost, ", 0), 0u);
    EXPECT_EQ(red.alert("Game Over")->buttonTitles(),
              (std::vector<std::string>{"Rematch", "Not now"}));
    blue.alert("Game Over")->pressButton(1);
    const MatchResults results = blue.delegate->info()->results();

    red.alert("Game Over")->pressButton(0);
    ASSERT_TRUE(until([&] { return red.online().note() == "You asked for a rematch"; }));
    // Blue hears of it, and still has to ask.
    EXPECT_TRUE(until([&] { return blue.online().note() == "Red wants a rematch"; }))
        << blue.online().note();
    blue.online().rematch();
    ASSERT_TRUE(until([&] {
        const std::string b = blue.online().note();
        const std::string r = red.online().note();
        return (b == "Your turn" && r == "Blue is throwing") ||
               (r == "Your turn" && b == "Red is throwing");
    })) << blue.online().note()
        << " / " << red.online().note();
    for (Device* d : {&blue, &red}) {
        EXPECT_EQ(d->board().match().blueTotal(), 0);
        EXPECT_EQ(d->board().match().redTotal(), 0);
        EXPECT_EQ(d->board().match().puckNum(), 0);
    }
    EXPECT_TRUE(samePucks(blue.board(), red.board()));

    // Back on the local match, nothing is taken back: neither its throw
    // from before nor the online result.
    blue.online().leave();
    EXPECT_FALSE(blue.delegate->canTakeBack());
    EXPECT_FALSE(blue.delegate->takeBackThrow());
    EXPECT_TRUE(blue.delegate->info()->results() == results);

    // The online match is watched again as a local one is, each throw in
    // exact ticks ending where it rested, and may be shared.
    const ShotLog log = blue.delegate->lastMatch()->shotLog();
    ReplayView* replay = blue.delegate->watchLastMatch();
    ASSERT_NE(replay, nullptr);
    EXPECT_NE(replay->shareButton(), nullptr);
    replay->speedUp();
    replay->speedUp();
    ASSERT_TRUE(until([&] { return replay->isOver(); }, 60.0));
    std::size_t k = 0;
    for (const ShotLog::Entry& e : log.entries()) {
        if (e.kind != ShotLog::Entry::Kind::Throw) continue;
        ASSERT_LT(k, replay->outcomes().size());
        EXPECT_TRUE(replay->outcomes()[k].sameAs(e.shot.rest)) << k;
        ++k;
    }
    EXPECT_EQ(k, replay->outcomes().size());
}

}  // namespace
}  // namespace pucklane::test
