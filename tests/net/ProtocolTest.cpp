#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <string>
#include <vector>

#include "net/Protocol.h"

namespace pucklane::net {
namespace {

namespace json = boost::json;

// A message with one field taken out, or set to another value.
std::string without(const std::string& text, const std::string& key) {
    json::object o = json::parse(text).as_object();
    o.erase(key);
    return json::serialize(o);
}

std::string with(const std::string& text, const std::string& key, const json::value& v) {
    json::object o = json::parse(text).as_object();
    o[key] = v;
    return json::serialize(o);
}

// Each message a device sends: a valid one reads back, each required field
// missing or of the wrong type is malformed, each number out of its range
// too, and fields a later version may add are ignored.
TEST(Protocol, TheClientReadersTakeOnlyWholeMessages) {
    RoomSettings settings;
    RoomSettings limited;
    limited.turnDays = 3;
    // A create's settings with one turn limit changed.
    const auto turnDays = [&](const json::value& days) {
        return json::parse(with(settingsText(limited), "turnDays", days));
    };
    const std::string launch =
        launchMessage(3, 0, BoardPoint{0.5f, 5.6f}, BoardPoint{0.02f, -4.1f}, 0x0123456789abcdefu);
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> required;
        std::vector<std::pair<std::string, json::value>> wrong;  // each alone
    };
    const Case cases[] = {
        {"create",
         helloCreate(settings),
         {"version", "physics", "action", "settings"},
         {{"version", "2"},
          {"physics", 0},
          {"physics", true},
          {"action", "sit"},
          {"settings", json::object{{"target", 11}}}}},
        {"create with a turn limit",
         helloCreate(limited),
         {"settings"},
         {{"settings", turnDays(2)}, {"settings", turnDays(-1)}, {"settings", turnDays("3")}}},
        {"join", helloJoin(), {"version", "physics", "action"}, {{"action", 3}}},
        {"resume",
         helloResume("0123456789abcdef0123456789abcdef", 4),
         {"token", "seen"},
         {{"token", 5}, {"seen", -1}, {"seen", 1.5}, {"seen", "4"}}},
        {"launch",
         launch,
         {"seq", "puck", "from", "velocity"},
         {{"seq", 0},
          {"seq", -3},
          {"seq", 1e10},
          {"puck", 8},
          {"puck", -1},
          {"puck", "0"},
          {"from", json::array{0.5}},
          {"from", json::array{0.5, "y"}},
          {"velocity", json::array{1e7, 0.0}},
          {"velocity", "fast"},
          {"restDigest", "0123"},
          {"restDigest", "0123456789ABCDEF"},
          {"restDigest", 81985529216486895}}},
        {"rematch", rematchMessage(4), {"seq"}, {{"seq", 0}, {"seq", "4"}}},
        {"leave", leaveMessage(5), {"seq"}, {{"seq", json::array{5}}}},
        {"resign", resignMessage(6), {"seq"}, {{"seq", 0}, {"seq", "6"}}},
    };
    for (const Case& c : cases) {
        const ClientRead valid = readClientMessage(c.text);
        EXPECT_TRUE(valid.message) << c.what << ": " << valid.error.message;
        EXPECT_TRUE(readClientMessage(with(c.text, "later", json::array{1, 2})).message) << c.what;
        for (const std::string& key : c.required) {
            const ClientRead r = readClientMessage(without(c.text, key));
            EXPECT_FALSE(r.message) << c.what << " without " << key;
            EXPECT_EQ(r.error.code, "malformed") << c.what << " without " << key;
        }
        for (const auto& [key, value] : c.wrong) {
            const ClientRead r = readClientMessage(with(c.text, key, value));
            EXPECT_FALSE(r.message) << c.what << " with " << key << " = " << json::serialize(value);
            EXPECT_EQ(r.error.code, "malformed") << c.what << " with " << key;
        }
    }
    const ClientRead read = readClientMessage(launch);
    ASSERT_TRUE(read.message);
    EXPECT_EQ(read.message->seq, 3);
    EXPECT_EQ(read.message->velocity.y, -4.1f);
    EXPECT_EQ(read.message->restDigest, 0x0123456789abcdefu);
    EXPECT_FALSE(readClientMessage(without(launch, "restDigest")).message->restDigest);
    EXPECT_EQ(readClientMessage(helloCreate(limited)).message->settings.turnDays, 3);
    EXPECT_EQ(readClientMessage(resignMessage(6)).message->kind, ClientMessage::Kind::Resign);
}

// Version 1's messages, and a device of another version, are out of date.
TEST(Protocol, VersionOneIsOutOfDate) {
    const std::string outOfDate[] = {
        R"({"type":"hello","version":1,"action":"join"})",
        R"({"type":"hello","version":3,"physics":1,"action":"join"})",
        R"({"type":"rest","seq":2,"puck":0,"ticks":9,"pucks":[]})",
    };
    for (const std::string& text : outOfDate) {
        const ClientRead r = readClientMessage(text);
        EXPECT_FALSE(r.message) << text;
        EXPECT_EQ(r.error.code, "version") << text;
        EXPECT_EQ(r.error.message, kOutOfDate) << text;
    }
}

// What the server sends: each event and message reads back as written, and
// one with a field missing, of the wrong type or out of range is not read.
TEST(Protocol, TheServerReadersTakeOnlyWholeMessages) {
    RoomSettings settings;
    settings.bumpers = true;
    OnlineMatch match(settings);
    OnlineMatch::Throw shot;
    ASSERT_EQ(match.throwPuck(0, BoardPoint{0.5f, 5.6f}, BoardPoint{0.02f, -4.1f}, &shot), "");
    shot.roundClosed = shot.matchEnded = true;  // every event a throw makes
    shot.roundBlueTotal = 21;
    std::vector<Event> events = throwEvents(shot);
    ASSERT_EQ(events.size(), 3u);
    for (const Event::Kind kind :
         {Event::Kind::Joined, Event::Kind::Rematch, Event::Kind::NewMatch, Event::Kind::Left}) {
        Event e;
        e.kind = kind;
        e.seat = 1;
        e.match = 2;
        events.push_back(e);
    }
    // A match ended early mid-round: Red resigns, or Blue runs out of time.
    OnlineMatch conceded = match;
    conceded.concede(1);
    events.push_back(endedEarlyEvent(1, false, conceded));
    events.push_back(endedEarlyEvent(0, true, conceded));
    EXPECT_EQ(events.back().message, "Blue ran out of time");
    const std::string state = stateText(match);
    std::int64_t seq = 1;
    for (Event& e : events) {
        e.seq = seq++;
        e.by = 0;
        e.clientSeq = 7;
        const std::string body = eventBody(e);
        const std::string relayed = body.substr(0, body.size() - 1) + ",\"state\":" + state + "}";
        const auto m = readServerMessage(relayed, settings);
        ASSERT_TRUE(m) << relayed;
        EXPECT_EQ(eventBody(m->event), body);
        ASSERT_TRUE(m->state);
        EXPECT_EQ(stateText(*m->state), state);
        EXPECT_FALSE(readServerMessage(body, settings)) << "an event without its state: " << body;
        const json::object o = json::parse(body).as_object();
        for (const auto& kv : o) {
            if (kv.key() == "by" || kv.key() == "clientSeq") continue;  // the server's own events
            EXPECT_FALSE(readEvent(without(body, kv.key()))) << body << " without " << kv.key();
            EXPECT_FALSE(readEvent(with(body, kv.key(), json::array{}))) << kv.key();
        }
    }
    const std::string outOfRange[] = {
        with(eventBody(events[0]), "turn", 8),
        with(eventBody(events[0]), "ticks", OnlineMatch::kMaxTicks + 1),
        with(eventBody(events[0]), "puck", -1),
        with(eventBody(events[0]), "pucks", json::array{json::array{0.5, 1.0, 3}}),
        with(eventBody(events[0]), "side", "green"),
        with(eventBody(events[1]), "nextStarter", "nobody"),
        with(eventBody(events[2]), "winner", 1),
        with(eventBody(events.back()), "winner", "blue"),  // the loser can't win
        with(eventBody(events.back()), "message", json::string(201, 'x')),
    };
    for (const std::string& text : outOfRange) EXPECT_FALSE(readEvent(text)) << text;

    const std::string welcome = welcomeMessage("k7m2q9xapz", 1, "0123456789abcdef0123456789abcdef",
                                               settings, 4, 2, match, true);
    const auto w = readServerMessage(welcome);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->seat, 1);
    EXPECT_EQ(w->clientSeq, 2);
    EXPECT_TRUE(w->settings == settings);
    EXPECT_EQ(stateText(*w->state), state);
    for (const char* key : {"seq", "seat", "token", "settings", "state", "clientSeq", "peer"}) {
        EXPECT_FALSE(readServerMessage(without(welcome, key))) << "welcome without " << key;
    }
    EXPECT_FALSE(readServerMessage(with(welcome, "state", json::parse(R"({"match":1})"))));
    EXPECT_EQ(w->clock.turnDeadline, 0);

    // The turn's clock on a seat's welcome and a watcher's.
    const TurnClock clock{1'700'000'086'400'000, 1'700'000'000'000, 1'700'000'000};
    RoomSettings limited = settings;
    limited.turnDays = 1;
    const std::string timed = welcomeMessage("k7m2q9xapz", 0, "0123456789abcdef0123456789abcdef",
                                             limited, 4, 2, match, false, clock);
    const std::string watcher =
        watcherWelcomeMessage("k7m2q9xapz", limited, 4, match, {false, true}, clock);
    for (const std::string& text : {timed, watcher}) {
        const auto t = readServerMessage(text);
        ASSERT_TRUE(t) << text;
        EXPECT_EQ(t->watching, text == watcher);
        EXPECT_EQ(t->settings.turnDays, 1);
        EXPECT_EQ(t->clock.turnDeadline, clock.turnDeadline);
        EXPECT_EQ(t->clock.now, clock.now);
        EXPECT_EQ(t->clock.touched, clock.touched);
        for (const char* key : {"now", "touched"}) {
            EXPECT_FALSE(readServerMessage(without(text, key))) << text << " without " << key;
        }
        for (const auto& [key, value] : std::vector<std::pair<std::string, json::value>>{
                 {"turnDeadline", "soon"}, {"turnDeadline", 0}, {"now", -1}, {"touched", 1.5}}) {
            EXPECT_FALSE(readServerMessage(with(text, key, value))) << key;
        }
    }
    const auto seen = readServerMessage(watcher);
    EXPECT_EQ(seen->seats, (std::array<bool, 2>{false, true}));
    EXPECT_TRUE(seen->token.empty());
    for (const json::value& seats :
         {json::value(nullptr), json::value(json::array{true}), json::value(json::array{1, 0})}) {
        EXPECT_FALSE(readServerMessage(with(watcher, "seats", seats))) << json::serialize(seats);
    }
    EXPECT_FALSE(readServerMessage(without(watcher, "seats")));
    EXPECT_FALSE(readSettings(with(settingsText(limited), "turnDays", 5)));
    const std::string error = errorMessage("bad-throw", "too slow", false, 9);
    ASSERT_TRUE(readServerMessage(error));
    EXPECT_EQ(readServerMessage(error)->seq, 9);
    EXPECT_FALSE(readServerMessage(without(error, "code")));
    EXPECT_FALSE(readServerMessage(with(error, "fatal", "no")));
    EXPECT_TRUE(readServerMessage(presenceMessage(1, false)));
    EXPECT_FALSE(readServerMessage(without(presenceMessage(1, false), "connected")));
}

// A stored state the rules can't reach is no state: scores that are not the
// pucks', a puck in play that was not thrown this round.
TEST(Protocol, AStateIsReadOnlyWhenTheEngineHoldsItAsWritten) {
    RoomSettings settings;
    OnlineMatch match(settings);
    ASSERT_EQ(match.throwPuck(0, BoardPoint{0.5f, 5.6f}, BoardPoint{0.0f, -4.5f}, nullptr), "");
    const std::string state = stateText(match);
    ASSERT_TRUE(readState(settings, state));
    // Over mid-round, as a resign or a time-out leaves it.
    OnlineMatch conceded = match;
    conceded.concede(0);
    const auto over = readState(settings, stateText(conceded));
    ASSERT_TRUE(over);
    EXPECT_EQ(over->phase(), OnlineMatch::Phase::Over);
    EXPECT_EQ(over->turn(), 1);
    json::object o = json::parse(state).as_object();
    const std::string scored = with(state, "blueScore", o["blueScore"].as_int64() + 4);
    json::array pucks = o["pucks"].as_array();
    pucks[6].as_array()[2] = 1;  // Red's second puck in play before it was thrown
    const std::string early = with(state, "pucks", pucks);
    for (const std::string& bad :
         {scored, early, with(state, "turn", 9), with(state, "phase", "rest")}) {
        EXPECT_FALSE(readState(settings, bad)) << bad;
    }
}

}  // namespace
}  // namespace pucklane::net
