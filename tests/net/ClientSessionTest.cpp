#include <gtest/gtest.h>

#include <algorithm>
#include <boost/json.hpp>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/VirtualRunLoop.h"
#include "net/ClientSession.h"
#include "net/OnlineMatch.h"
#include "net/Protocol.h"

namespace pucklane::net {
namespace {

namespace json = boost::json;

// A socket the test plays the server on: what the session sends is kept,
// what the server says is handed over by the test.
class ScriptedTransport final : public Transport {
  public:
    void open(const std::string&, Handler& handler) override {
        handler_ = &handler;
        ++opens;
    }
    void send(const std::string& text) override { sent.push_back(text); }
    void close() override { handler_ = nullptr; }

    void opened() { handler_->opened(); }
    void say(const std::string& text) { handler_->received(text); }

    std::vector<std::string> sent;
    int opens = 0;

  private:
    Handler* handler_ = nullptr;
};

struct Refusals final : ClientSession::Listener {
    void eventReceived(const ServerMessage&) override {}
    void failed(const std::string&, const std::string&) override {}
    void refused(const std::string& code, const std::string&) override { codes.push_back(code); }
    void retrying(const std::string& why, double) override { problems.push_back(why); }
    std::vector<std::string> codes;
    std::vector<std::string> problems;
};

std::string welcomeFor(const RoomSettings& settings, std::int64_t seq = 1) {
    return welcomeMessage("den", 0, "t", settings, seq, 0, OnlineMatch(settings), true);
}

// An event as the server relays it, the match's state after it beside.
std::string relayed(const Event& e, const OnlineMatch& state) {
    const std::string body = eventBody(e);
    return body.substr(0, body.size() - 1) + ",\"state\":" + stateText(state) + "}";
}

class ClientSessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        session.seedBackoff(7);
        session.create(settings);
        transport.opened();
        transport.say(welcomeFor(settings));
        ASSERT_TRUE(session.connected());
    }

    // The number of the last message the session sent.
    std::int64_t lastSeq() const {
        return json::parse(transport.sent.back()).as_object().at("seq").as_int64();
    }

    void launch() { session.sendLaunch(0, BoardPoint{0.5f, 5.6f}, BoardPoint{0.0f, -4.0f}); }

    RoomSettings settings;
    ScriptedTransport transport;
    VirtualRunLoop loop;
    Refusals listener;
    ClientSession session{transport, loop, "ws://127.0.0.1:1", "den", listener};
};

// A launch the server refuses for good goes, with the message sent after it,
// and the next message takes its number: nothing is held back by it.
TEST_F(ClientSessionTest, AMessageRefusedForGoodIsDroppedAndItsNumberUsedAgain) {
    launch();
    session.sendRematch();
    ASSERT_EQ(session.unconfirmed(), 2u);
    transport.say(errorMessage("not-your-turn", "it is not this seat's turn to throw", false, 1));
    transport.say(errorMessage("bad-seq", "expected message 1, not 2", false, 2));
    EXPECT_EQ(session.unconfirmed(), 0u);
    EXPECT_EQ(listener.codes, std::vector<std::string>{"not-your-turn"});
    launch();
    EXPECT_EQ(lastSeq(), 1);
    // Once the launch is taken, a launch refused by the rules goes the same way.
    OnlineMatch after(settings);
    OnlineMatch::Throw shot;
    ASSERT_EQ(after.throwPuck(0, BoardPoint{0.5f, 5.6f}, BoardPoint{0.0f, -4.0f}, &shot), "");
    Event thrown = throwEvents(shot).front();
    thrown.seq = 2;
    thrown.by = 0;
    thrown.clientSeq = 1;
    transport.say(relayed(thrown, after));
    ASSERT_EQ(session.unconfirmed(), 0u);
    ASSERT_TRUE(session.match());
    EXPECT_EQ(session.match()->turn(), 1);
    launch();
    ASSERT_EQ(session.unconfirmed(), 1u);
    transport.say(errorMessage("bad-throw", "the launch is too slow to count", false, 2));
    EXPECT_EQ(session.unconfirmed(), 0u);
    EXPECT_EQ(listener.codes.size(), 2u);
    launch();
    EXPECT_EQ(lastSeq(), 2);
}

// A watcher says no hello and reads every event with the match after it,
// the first from before its welcome's state included; a seat's welcome on
// a watching socket is not taken.
TEST(ClientSessionWatchTest, AWatcherTakesEachEventsStateAndNoSeat) {
    struct Events final : ClientSession::Listener {
        void eventReceived(const ServerMessage& m) override { states.push_back(m.state); }
        void failed(const std::string& code, const std::string&) override { codes.push_back(code); }
        std::vector<std::optional<OnlineMatch>> states;
        std::vector<std::string> codes;
    };
    const RoomSettings settings;
    OnlineMatch after(settings);
    OnlineMatch::Throw shot;
    ASSERT_EQ(after.throwPuck(0, BoardPoint{0.5f, 5.6f}, BoardPoint{0.0f, -4.0f}, &shot), "");
    Event thrown = throwEvents(shot).front();
    thrown.seq = 1;
    thrown.by = 0;
    thrown.clientSeq = 1;
    for (const bool asSeat : {false, true}) {
        SCOPED_TRACE(asSeat ? "a seat's welcome" : "a watcher's welcome");
        ScriptedTransport transport;
        VirtualRunLoop loop;
        Events listener;
        ClientSession session{transport, loop, "ws://127.0.0.1:1", "den", listener};
        session.watch();
        transport.opened();
        EXPECT_TRUE(transport.sent.empty());
        transport.say(asSeat ? welcomeFor(settings, 1)
                             : watcherWelcomeMessage("den", settings, 1, after, {true, false},
                                                     TurnClock{0, 5, 6}));
        if (asSeat) {
            EXPECT_FALSE(session.connected());
            EXPECT_EQ(listener.codes, std::vector<std::string>{"malformed"});
            continue;
        }
        ASSERT_TRUE(session.connected());
        EXPECT_EQ(session.seat(), -1);
        transport.say(relayed(thrown, after));
        ASSERT_EQ(listener.states.size(), 1u);
        ASSERT_TRUE(listener.states[0]);
        EXPECT_EQ(listener.states[0]->turn(), 1);
    }
}

// Errors that don't refuse the oldest unconfirmed message for good leave
// every message where it is.
TEST_F(ClientSessionTest, OtherErrorsKeepTheMessages) {
    launch();
    session.sendRematch();
    const std::string errors[] = {
        errorMessage("bad-seq", "expected message 3, not 1", false, 1),
        errorMessage("duplicate", "message 1 was applied already", false, 1),
        errorMessage("not-your-turn", "an error of an older message", false, 2),
        errorMessage("bad-throw", "an error of no message", false),
        R"({"type":"error","code":"bad-throw","fatal":false,"seq":"1"})",
        R"({"type":"error","code":"bad-throw","fatal":false,"seq":1.5})",
    };
    for (const std::string& e : errors) {
        transport.say(e);
        EXPECT_EQ(session.unconfirmed(), 2u) << e;
    }
    EXPECT_TRUE(listener.codes.empty());
    EXPECT_TRUE(session.connected());
}

// A server that opens the socket and never welcomes is a lost connection:
// the session tries again after the time-out, and again after that.
TEST_F(ClientSessionTest, AWelcomeThatNeverComesIsALostConnection) {
    session.dropConnection();
    loop.run([&] { return transport.opens == 2; }, 100);
    ASSERT_EQ(transport.opens, 2);
    transport.opened();
    const double openedAt = loop.now();
    loop.run([&] { return transport.opens == 3; }, 100);
    ASSERT_EQ(transport.opens, 3);
    EXPECT_GE(loop.now() - openedAt, 10.0);
    EXPECT_LE(loop.now() - openedAt, 10.0 + 0.5);  // the time-out, then the second back-off
    ASSERT_FALSE(listener.problems.empty());
    EXPECT_NE(listener.problems.back().find("no welcome"), std::string::npos);
    // Welcomed at last: the session holds the seat and keeps it past the time-out.
    transport.opened();
    transport.say(welcomeFor(settings));
    ASSERT_TRUE(session.connected());
    const double welcomedAt = loop.now();
    loop.run([&] { return loop.now() > welcomedAt + 20.0; }, 100);
    EXPECT_TRUE(session.connected());
    EXPECT_EQ(transport.opens, 3);
}

// A seat held pings now and then; a server that answers keeps it, one that
// goes silent after its welcome is a lost connection within a minute.
TEST_F(ClientSessionTest, AServerThatGoesSilentIsALostConnection) {
    const auto pings = [&] {
        return std::count(transport.sent.begin(), transport.sent.end(), "{\"type\":\"ping\"}");
    };
    while (loop.now() < 120.0) {
        const auto before = pings();
        ASSERT_TRUE(loop.step());
        if (pings() > before) transport.say(R"({"type":"pong"})");
    }
    EXPECT_TRUE(session.connected());
    EXPECT_GE(pings(), 6);
    EXPECT_EQ(transport.opens, 1);
    const double silentFrom = loop.now();
    loop.run([&] { return transport.opens == 2; }, 100);
    ASSERT_EQ(transport.opens, 2);
    EXPECT_LE(loop.now() - silentFrom, 60.0 + 0.25);  // a minute of silence, then the back-off
    ASSERT_FALSE(listener.problems.empty());
    EXPECT_NE(listener.problems.back().find("said nothing"), std::string::npos);
}

// Every device cut at once comes back at a random time within the
// back-off's window, not in the same instant; the window doubles with each
// failed try.
TEST(ClientSessionBackoffTest, ReconnectsAfterAMassCutSpreadOverTheWindow) {
    constexpr int kDevices = 200;
    VirtualRunLoop loop;
    RoomSettings settings;
    struct Device {
        ScriptedTransport transport;
        Refusals listener;
        std::unique_ptr<ClientSession> session;
    };
    std::vector<std::unique_ptr<Device>> devices;
    for (int i = 0; i < kDevices; ++i) {
        auto d = std::make_unique<Device>();
        d->session = std::make_unique<ClientSession>(d->transport, loop, "ws://127.0.0.1:1", "den",
                                                     d->listener);
        d->session->seedBackoff(static_cast<unsigned>(1000 + i));
        d->session->create(settings);
        d->transport.opened();
        d->transport.say(welcomeFor(settings));
        ASSERT_TRUE(d->session->connected());
        devices.push_back(std::move(d));
    }
    // The cut, then every try fails (the server still down): windows of
    // 0.25, 0.5, ... 8 seconds, each well within the welcome's time-out.
    for (int attempt = 0; attempt < 6; ++attempt) {
        const double cutAt = loop.now();
        for (auto& d : devices) d->session->dropConnection();
        const int target = attempt + 2;
        std::vector<double> at;
        while (static_cast<int>(at.size()) < kDevices && loop.step()) {
            for (auto& d : devices) {
                if (d->transport.opens == target) {
                    at.push_back(loop.now() - cutAt);
                    ++d->transport.opens;  // counted
                }
            }
        }
        for (auto& d : devices) --d->transport.opens;
        ASSERT_EQ(static_cast<int>(at.size()), kDevices) << "try " << attempt;
        std::sort(at.begin(), at.end());
        const double window = 0.25 * std::ldexp(1.0, attempt);
        EXPECT_LE(at.back(), window) << "try " << attempt;
        // Spread: the middle half of the devices spans about half the window.
        EXPECT_GT(at[kDevices * 3 / 4] - at[kDevices / 4], 0.3 * window) << "try " << attempt;
        EXPECT_GT(at.back() - at.front(), 0.05) << "try " << attempt;
    }
}

}  // namespace
}  // namespace pucklane::net
