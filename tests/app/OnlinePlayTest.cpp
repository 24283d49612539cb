#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "HeadlessApplication.h"
#include "ServerProcess.h"
#include "app/DeviceTransport.h"
#include "app/OnlinePlay.h"
#include "app/PucklaneAppDelegate.h"
#include "engine/AimPrediction.h"
#include "engine/Board.h"
#include "engine/Scoring.h"
#include "net/Protocol.h"
#include "platform/Application.h"
#include "record/GameInfo.h"
#include "record/SavedGameFile.h"
#include "tests/record/TempDir.h"
#include "views/BigPuckView.h"
#include "views/MainView.h"
#include "views/PlayerFeedback.h"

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
    return d.online().note() == "Your turn" && d.board().whoseTurn() == side &&
           d.board().animationTimer() == 0;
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
    return a.puckNum() == b.puckNum() && a.blueTotal() == b.blueTotal() &&
           a.redTotal() == b.redTotal();
}

class OnlinePlayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        server = std::make_unique<ServerProcess>(PUCKLANE_SERVER, db.file("rooms.db"));
        ASSERT_FALSE(server->url().empty()) << "the server did not start";
    }
    void TearDown() override {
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
            for (Device* d : {&blue, &red}) {
                if (d->delegate) d->app->advanceTime(0.02);
            }
            ::usleep(2000);
        }
        return done();
    }

    // Blue invites (a match to `points`), Red joins with the link's server
    // and room.
    void startMatch(int points = 21) {
        blue.launch({server->url(), std::nullopt});
        blue.delegate->info()->setGamePoints(points);
        blue.online().invite();
        ASSERT_TRUE(until([&] { return blue.online().seat() == 0; })) << "no room made";
        red.launch(
            {std::nullopt, InviteLink::Invite{server->url(), blue.online().session()->room()}});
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
        const int turn = thrower.board().puckNum();
        if (velocity) {
            thrower.board().throwPuck(*velocity);
        } else {
            touchThrow(thrower);
        }
        // The other device plays the throw from its launch...
        ASSERT_TRUE(!animated || until([&] {
            return watcher.board().puckNum() == turn && watcher.board().animationTimer() != 0;
        })) << "turn "
            << turn << " not animated";
        // ... and both come to the same rest.
        ASSERT_TRUE(until(
            [&] {
                return thrower.board().puckNum() != turn && watcher.board().puckNum() != turn &&
                       samePucks(thrower.board(), watcher.board()) &&
                       thrower.board().animationTimer() == 0 &&
                       watcher.board().animationTimer() == 0;
            },
            30.0))
            << "turn " << turn;
    }

    TempDir db;
    std::unique_ptr<ServerProcess> server;
    Device blue;
    Device red;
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

    throwAndSettle(blue, red, std::nullopt);
    EXPECT_FALSE(feedback(blue)->isHintShown());
    EXPECT_TRUE(feedback(red)->isHintShown());
    EXPECT_TRUE(red.delegate->firstThrowHint().isPending());
    EXPECT_TRUE(until([&] {
        return red.online().note() == "Your turn" && blue.online().note() == "Red is throwing";
    })) << red.online().note()
        << " / " << blue.online().note();
    throwAndSettle(red, blue, std::nullopt);
    throwAndSettle(blue, red, BoardPoint{0.0f, -4.4f});
    EXPECT_EQ(blue.board().puckNum(), 3);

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
    blue.board().throwPuck({0.05f, -4.2f});
    ASSERT_TRUE(until([&] { return red.board().animationTimer() != 0; }));
    // Red's board plays Blue's throw to its end and comes to Red's turn, but
    // the server's word on that throw is held up on the way.
    red.gate.holding = true;
    ASSERT_TRUE(until([&] {
        return red.board().puckNum() == 1 && red.board().animationTimer() == 0 &&
               blue.board().puckNum() == 1 && blue.board().animationTimer() == 0;
    }));
    ASSERT_TRUE(until([&] { return !red.gate.held.empty(); }));
    EXPECT_EQ(red.online().note(), "Blue is throwing");
    EXPECT_EQ(blue.online().note(), "Red is throwing");
    EXPECT_FALSE(puckTakesAFinger(red));
    // A finger's throw now is not taken.
    touchThrow(red);
    ASSERT_FALSE(until([&] { return red.board().animationTimer() != 0; }, 1.0));
    EXPECT_EQ(red.board().puckNum(), 1);

    red.gate.release();
    ASSERT_TRUE(until([&] { return toldToThrow(red); })) << red.online().note();
    EXPECT_TRUE(puckTakesAFinger(red));
    throwAndSettle(red, blue, BoardPoint{0.02f, -4.1f});
}

TEST_F(OnlinePlayTest, AServerRestartMidMatchLosesNothing) {
    startMatch();
    throwAndSettle(blue, red, BoardPoint{0.05f, -4.2f});
    // The server has Blue's throw (else Red's would reach it out of turn).
    ASSERT_TRUE(until([&] { return toldToThrow(red); }));
    const int port = server->port();
    server->stop(SIGKILL);
    ASSERT_TRUE(until([&] {
        return blue.online().note() == "Reconnecting..." &&
               red.online().note() == "Reconnecting...";
    })) << blue.online().note()
        << " / " << red.online().note();
    // A throw while the server is away is sent once it is back.
    red.board().throwPuck({0.0f, -4.3f});
    ASSERT_TRUE(until([&] { return red.board().puckNum() == 2; }));
    server = std::make_unique<ServerProcess>(PUCKLANE_SERVER, db.file("rooms.db"), port);
    ASSERT_FALSE(server->url().empty());
    ASSERT_TRUE(until(
        [&] {
            return blue.board().puckNum() == 2 && samePucks(blue.board(), red.board()) &&
                   blue.online().note() == "Your turn";
        },
        30.0));
    throwAndSettle(blue, red, BoardPoint{-0.05f, -4.2f});
}

// A friend's throw plays here from its launch, but no longer than the
// server's result says it took to come to rest: a device that sends a
// launch and then a rest state a tick later never holds this one up for
// the length of the slide.
TEST_F(OnlinePlayTest, AFriendsThrowEndsWhenTheServersResultSaysItRested) {
    startMatch();
    const auto animationTime = [&](Device& d) {
        EXPECT_TRUE(until([&] { return d.board().animationTimer() != 0; }));
        const double start = d.app->now();
        EXPECT_TRUE(until([&] { return d.board().animationTimer() == 0; }));
        return d.app->now() - start;
    };
    ASSERT_TRUE(until([&] { return toldToThrow(blue); }));
    blue.board().throwPuck({0.05f, -4.2f});
    const double honest = animationTime(red);
    ASSERT_GT(honest, 1.5);  // the slide, the pause and the camera's return

    ASSERT_TRUE(until([&] { return toldToThrow(red); }));
    ASSERT_TRUE(
        until([&] { return blue.board().animationTimer() == 0 && blue.board().puckNum() == 1; }));
    const int puck = red.board().activePuckIndex();
    net::WirePucks pucks{};
    for (int i = 0; i < Match::kPucks; ++i) {
        const PuckBody& p = red.board().match().puck(i);
        pucks[static_cast<std::size_t>(i)] = {p.location().x, p.location().y, p.status()};
    }
    pucks[static_cast<std::size_t>(puck)] = {0.5f, 1.0f, PuckStatus::InPlay};
    net::ClientSession& session = *red.online().session();
    session.sendLaunch(puck, red.board().activePuck().getLocation(), {0.05f, -4.2f});
    session.sendRest(puck, 1, pucks);
    const double bounded = animationTime(blue);
    EXPECT_LT(bounded, 0.75) << "the honest throw's took " << honest;
    // Blue's board shows the server's result, the next turn set up.
    ASSERT_TRUE(until([&] { return blue.board().puckNum() == 2; }));
    const PuckBody& rested = blue.board().match().puck(puck);
    EXPECT_EQ(rested.status(), PuckStatus::InPlay);
    EXPECT_EQ(rested.location().x, 0.5f);
    EXPECT_EQ(rested.location().y, 1.0f);
}

TEST_F(OnlinePlayTest, BothAskForARematchAndANewMatchBegins) {
    startMatch(11);
    // Blue lays its pucks side by side in the three zone, Red throws off
    // the side: one round ends the match to 11.
    for (int throws = 1; throws <= 32; ++throws) {
        // The server's word on the last throw: the next turn, or the end.
        ASSERT_TRUE(until([&] {
            return blue.online().note() == "You won!" || toldToThrow(blue) || toldToThrow(red);
        })) << blue.online().note()
            << " / " << red.online().note();
        if (blue.online().note() == "You won!") break;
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
    ASSERT_EQ(blue.online().note(), "You won!");
    ASSERT_TRUE(until([&] { return red.online().note() == "Blue won"; })) << red.online().note();

    red.online().rematch();
    ASSERT_TRUE(until([&] { return red.online().note() == "Waiting for Blue to want a rematch"; }));
    EXPECT_EQ(blue.online().note(), "You won!");  // still Blue's to ask
    blue.online().rematch();
    ASSERT_TRUE(until([&] {
        const std::string b = blue.online().note();
        const std::string r = red.online().note();
        return (b == "Your turn" && r == "Blue is throwing") ||
               (r == "Your turn" && b == "Red is throwing");
    })) << blue.online().note()
        << " / " << red.online().note();
    for (Device* d : {&blue, &red}) {
        EXPECT_EQ(d->board().blueTotal(), 0);
        EXPECT_EQ(d->board().redTotal(), 0);
        EXPECT_EQ(d->board().puckNum(), 0);
    }
    EXPECT_TRUE(samePucks(blue.board(), red.board()));
}

}  // namespace
}  // namespace pucklane::test
