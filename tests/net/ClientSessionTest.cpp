#include <gtest/gtest.h>

#include <boost/json.hpp>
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
    void open(const std::string&, Handler& handler) override { handler_ = &handler; }
    void send(const std::string& text) override { sent.push_back(text); }
    void close() override { handler_ = nullptr; }

    void opened() { handler_->opened(); }
    void say(const std::string& text) { handler_->received(text); }

    std::vector<std::string> sent;

  private:
    Handler* handler_ = nullptr;
};

struct Refusals final : ClientSession::Listener {
    void eventReceived(const ServerMessage&) override {}
    void failed(const std::string&, const std::string&) override {}
    void refused(const std::string& code, const std::string&) override { codes.push_back(code); }
    std::vector<std::string> codes;
};

class ClientSessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        session.create(settings);
        transport.opened();
        json::object welcome{{"type", "welcome"},
                             {"version", kProtocolVersion},
                             {"room", "den"},
                             {"seat", "blue"},
                             {"token", "t"},
                             {"settings", settingsJson(settings)},
                             {"seq", 1},
                             {"clientSeq", 0},
                             {"state", stateJson(OnlineMatch(settings))},
                             {"peer", true}};
        transport.say(json::serialize(welcome));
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

// A launch the server refuses for good goes, with the rest sent after it,
// and the next message takes its number: nothing is held back by it.
TEST_F(ClientSessionTest, AMessageRefusedForGoodIsDroppedAndItsNumberUsedAgain) {
    launch();
    session.sendRest(0, 100, WirePucks{});
    ASSERT_EQ(session.unconfirmed(), 2u);
    transport.say(errorMessage("not-your-turn", "it is not this seat's turn to throw", false, 1));
    transport.say(errorMessage("bad-seq", "expected message 1, not 2", false, 2));
    EXPECT_EQ(session.unconfirmed(), 0u);
    EXPECT_EQ(listener.codes, std::vector<std::string>{"not-your-turn"});
    launch();
    EXPECT_EQ(lastSeq(), 1);
    // Once the launch is taken, a rest refused by the rules goes the same way.
    transport.say(R"({"type":"event","seq":2,"event":"launch","by":"blue","clientSeq":1})");
    session.sendRest(0, 100, WirePucks{});
    ASSERT_EQ(session.unconfirmed(), 1u);
    transport.say(errorMessage("bad-throw", "a puck in play is off the board", false, 2));
    EXPECT_EQ(session.unconfirmed(), 0u);
    EXPECT_EQ(listener.codes.size(), 2u);
    session.sendRest(0, 100, WirePucks{});
    EXPECT_EQ(lastSeq(), 2);
}

// Errors that don't refuse the oldest unconfirmed message for good leave
// every message where it is.
TEST_F(ClientSessionTest, OtherErrorsKeepTheMessages) {
    launch();
    session.sendRest(0, 100, WirePucks{});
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

}  // namespace
}  // namespace pucklane::net
