#pragma once

#include <array>
#include <boost/json/object.hpp>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "OnlineMatch.h"
#include "RoomName.h"
#include "RoomSettings.h"
#include "engine/Types.h"
#include "record/RestState.h"

// The online match's messages and events (docs/protocol.md): one JSON object
// a text frame. Each has one encoder and one strict reader here, and nothing
// else writes or reads them: a message is taken only when every field it
// needs is there with the right type and every number is finite and in
// range; unknown fields are ignored so a later version may add some.
namespace pucklane::net {

constexpr int kProtocolVersion = 2;
constexpr std::size_t kMaxFrameBytes = 4096;
constexpr std::size_t kTokenHexLength = 32;
constexpr const char* kOutOfDate = "This game is out of date: reload the page or update the app.";
constexpr const char* kOtherPhysics =
    "This game's physics differ from the room's: reload the page or update the app.";

bool isToken(std::string_view token);
// From the system's cryptographic source.
std::string newRoomName();
std::string newToken();

const char* seatName(int seat);  // 0 "blue", 1 "red"
const char* sideName(PuckColor color);

enum class HelloAction { Create, Join, Resume };

// What a device sends.
struct ClientMessage {
    enum class Kind { Hello, Launch, Rematch, Leave, Resign, Ping };
    Kind kind = Kind::Ping;
    // hello
    int version = 0;
    int physics = 0;
    HelloAction action = HelloAction::Join;
    RoomSettings settings;
    std::string token;
    std::int64_t seen = 0;
    // launch, rematch, leave, resign
    std::int64_t seq = 0;
    // launch
    int puck = -1;
    BoardPoint from;
    BoardPoint velocity;
    std::optional<std::uint64_t> restDigest;  // of the rest state the device worked out
};

// A refused message: the protocol's error code and a sentence for people.
struct ReadError {
    std::string code;
    std::string message;
};

struct ClientRead {
    std::optional<ClientMessage> message;
    ReadError error;  // when no message
};
ClientRead readClientMessage(std::string_view text);

std::string helloCreate(const RoomSettings& settings);
std::string helloJoin();
std::string helloResume(std::string_view token, std::int64_t seen);
std::string launchMessage(std::int64_t seq, int puck, BoardPoint from, BoardPoint velocity,
                          std::optional<std::uint64_t> restDigest = std::nullopt);
std::string rematchMessage(std::int64_t seq);
std::string leaveMessage(std::int64_t seq);
// The seat gives the match up: the other side wins it.
std::string resignMessage(std::int64_t seq);
std::string pingMessage();

// The turn limits a room may have, in days (0: none).
bool isTurnDays(int days);
// "Red ran out of time" / "Blue resigned": what ended a match early.
std::string endedEarlyMessage(int seat, bool timedOut);

// A room's event, as stored and relayed (the state after it travels beside).
struct Event {
    enum class Kind { Joined, Throw, Round, Match, Rematch, NewMatch, Left, Timeout, Resign };
    Kind kind = Kind::Joined;
    std::int64_t seq = 0;        // the room's number for it
    int by = -1;                 // the seat whose message made it, -1 none
    std::int64_t clientSeq = 0;  // that message's number
    int seat = 0;                // joined, rematch, left; timeout, resign: the loser
    int match = 1;               // throw, round, match, newMatch, timeout, resign
    int round = 1;               // throw, round; match: the rounds played
    OnlineMatch::Throw shot;     // throw
    int blueScore = 0;           // round: the closed round's scores
    int redScore = 0;
    int blueTotal = 0;            // round, match: the totals with the round in them;
    int redTotal = 0;             // timeout, resign: as the match ended
    bool nextBlueStarts = false;  // round
    int winner = 0;               // match, timeout, resign: the winning seat
    std::string message;          // timeout, resign: "Red ran out of time"
};
// The events a throw makes: the throw and the round and match it may close.
std::vector<Event> throwEvents(const OnlineMatch::Throw& shot);
// The event of `loser`'s match ending early, by time or by resigning; the
// match as it ended (conceded).
Event endedEarlyEvent(int loser, bool timedOut, const OnlineMatch& ended);
const char* eventName(Event::Kind kind);
// The stored body of an event (no state).
std::string eventBody(const Event& e);
// An event body, with or without its state; nullopt when it is not one.
std::optional<Event> readEvent(std::string_view body);

// A welcome's clocks: when the turn under way runs out (milliseconds since
// the epoch; 0: no limit), the server's clock in the same unit, and the
// room's last move (seconds since the epoch).
struct TurnClock {
    std::int64_t turnDeadline = 0;
    std::int64_t now = 0;
    std::int64_t touched = 0;
};

// What the server sends, as a device reads it.
struct ServerMessage {
    enum class Kind { Welcome, Event, Error, Pong, Presence };
    Kind kind = Kind::Pong;
    std::int64_t seq = 0;  // welcome: the room's last event; event: its number
    // welcome
    std::string room;
    int seat = 0;  // welcome: the device's; presence: the other's
    std::string token;
    RoomSettings settings;
    std::int64_t clientSeq = 0;
    bool peer = false;
    // A watcher's welcome: no seat, token or clientSeq; whose sockets are on.
    bool watching = false;
    std::array<bool, 2> seats{};
    TurnClock clock;
    // welcome and event: the match after it
    std::optional<OnlineMatch> state;
    // event
    Event event;
    // error
    std::string code;
    std::string message;
    bool fatal = false;
    // presence
    bool connected = false;
};
// `settings`: the room's, to read an event's state with (a welcome brings
// its own); an event without them reads without its state.
std::optional<ServerMessage> readServerMessage(std::string_view text,
                                               const std::optional<RoomSettings>& settings = {});

std::string welcomeMessage(const std::string& room, int seat, const std::string& token,
                           const RoomSettings& settings, std::int64_t seq, std::int64_t clientSeq,
                           const OnlineMatch& state, bool peer, const TurnClock& clock = {});
// A read-only seat's welcome; `seats`: whether each seat has a socket.
std::string watcherWelcomeMessage(const std::string& room, const RoomSettings& settings,
                                  std::int64_t seq, const OnlineMatch& state,
                                  std::array<bool, 2> seats, const TurnClock& clock);
std::string presenceMessage(int seat, bool connected);
std::string pongMessage();
// `seq`: the refused message's number, for a refusal of a seat's numbered
// message (0: none).
std::string errorMessage(std::string_view code, std::string_view message, bool fatal,
                         std::int64_t seq = 0);

// A room's settings and match as the store keeps them.
std::string settingsText(const RoomSettings& s);
std::optional<RoomSettings> readSettings(std::string_view text);
std::string stateText(const OnlineMatch& m);
// The match a state describes, checked as strictly as a message.
std::optional<OnlineMatch> readState(const RoomSettings& settings, std::string_view text);

// The digest as the protocol writes it: 16 lowercase hex digits.
std::string digestText(std::uint64_t digest);

}  // namespace pucklane::net
