#pragma once

#include <boost/json/object.hpp>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "OnlineMatch.h"
#include "RoomSettings.h"
#include "engine/Types.h"

// The online match's messages (docs/protocol.md): one JSON object a text
// frame. The readers are strict: a message is taken only when every field it
// needs is there with the right type and every number is finite; unknown
// fields are ignored so a later version may add some.
namespace pucklane::net {

constexpr int kProtocolVersion = 1;
constexpr std::size_t kMaxFrameBytes = 4096;
constexpr std::size_t kRoomNameLength = 10;
constexpr std::size_t kTokenHexLength = 32;
constexpr const char* kRoomAlphabet = "23456789abcdefghjkmnpqrstuvwxyz";
constexpr const char* kOutOfDate = "This game is out of date: reload the page or update the app.";

bool isRoomName(std::string_view name);
bool isToken(std::string_view token);
// From the system's cryptographic source.
std::string newRoomName();
std::string newToken();
// "k7m2-9xqa-pz": the name in groups that read aloud.
std::string spokenRoomName(std::string_view name);

const char* seatName(int seat);  // 0 "blue", 1 "red"
const char* sideName(PuckColor color);

enum class HelloAction { Create, Join, Resume };

// What a device sends.
struct ClientMessage {
    enum class Kind { Hello, Launch, Rest, Rematch, Leave, Resign, Ping };
    Kind kind = Kind::Ping;
    // hello
    int version = 0;
    HelloAction action = HelloAction::Join;
    RoomSettings settings;
    std::string token;
    std::int64_t seen = 0;
    // launch, rest, rematch, leave, resign
    std::int64_t seq = 0;
    int puck = -1;
    BoardPoint from;
    BoardPoint velocity;
    int ticks = 0;
    WirePucks pucks{};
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

// What the server sends, as the device's session sees it.
struct ServerMessage {
    enum class Kind { Welcome, Event, Error, Pong, Presence };
    Kind kind = Kind::Pong;
    boost::json::object body;  // the whole message
    std::int64_t seq = 0;      // welcome: the room's last event; event: its number
    std::string event;         // event kind
    std::string code;          // error
    bool fatal = false;        // error
};
std::optional<ServerMessage> readServerMessage(std::string_view text);

// --- Encoders ---
boost::json::object settingsJson(const RoomSettings& s);
std::optional<RoomSettings> settingsFrom(const boost::json::value& v);
boost::json::array pucksJson(const WirePucks& pucks);
std::optional<WirePucks> pucksFrom(const boost::json::value& v);
boost::json::array pointJson(BoardPoint p);
boost::json::object stateJson(const OnlineMatch& m);
// The match a state object describes, checked as strictly as a message.
std::optional<OnlineMatch> stateFrom(const RoomSettings& settings, const boost::json::value& v);

std::string helloCreate(const RoomSettings& settings);
std::string helloJoin();
std::string helloResume(std::string_view token, std::int64_t seen);
std::string launchMessage(std::int64_t seq, int puck, BoardPoint from, BoardPoint velocity);
std::string restMessage(std::int64_t seq, int puck, int ticks, const WirePucks& pucks);
std::string rematchMessage(std::int64_t seq);
std::string leaveMessage(std::int64_t seq);
// The seat gives the match up: the other side wins it.
std::string resignMessage(std::int64_t seq);
// The turn limits a room may have, in days (0: none).
bool isTurnDays(int days);
// "Red ran out of time" / "Blue resigned": what ended a match early.
std::string endedEarlyMessage(int seat, bool timedOut);
// `seq`: the refused message's number, for a refusal of a seat's numbered
// message (0: none).
std::string errorMessage(std::string_view code, std::string_view message, bool fatal,
                         std::int64_t seq = 0);

// A number of a JSON value as a double, for ints and doubles alike.
std::optional<double> numberOf(const boost::json::value& v);
std::optional<std::int64_t> integerOf(const boost::json::value& v);

}  // namespace pucklane::net
