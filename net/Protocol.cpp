#include "Protocol.h"

#include <unistd.h>

#include <boost/json.hpp>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace json = boost::json;

namespace pucklane::net {

namespace {

constexpr std::int64_t kBig = 1'000'000'000;
constexpr double kFarthest = 1e6;          // board units: no number on the wire is larger
constexpr std::size_t kMaxSentence = 200;  // an event's words for people

// Fills `out` from the system's cryptographic source.
void randomBytes(unsigned char* out, std::size_t n) {
    // getentropy refuses a request above 256 bytes, so a longer buffer is filled in pieces: 600
    // bytes go as 256, 256 and 88.
    while (n > 0) {
        const std::size_t chunk = n < 256 ? n : 256;
        if (getentropy(out, chunk) != 0) {
            std::abort();  // no secure source: no room name or token is safe
        }
        out += chunk;
        n -= chunk;
    }
}

std::string str(const json::object& o) {
    return json::serialize(o);
}

json::string_view sv(std::string_view s) {
    return json::string_view(s.data(), s.size());
}

// Boost.JSON keeps a number as a signed integer, an unsigned one or a double, depending on how it
// was written or built, so all three are tried.
std::optional<double> numberOf(const json::value& v) {
    double d = 0;
    if (v.is_double()) {
        d = v.as_double();
    } else if (v.is_int64()) {
        d = static_cast<double>(v.as_int64());
    } else if (v.is_uint64()) {
        d = static_cast<double>(v.as_uint64());
    } else {
        return std::nullopt;
    }
    // NaN compares false with everything and would slip through range tests of the form d < 0 || d
    // > 1, so it is stopped here for all callers.
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

// An unsigned value is taken only when it fits a signed 64-bit integer. Doubles are refused even
// when whole, so sequence numbers and counts are never rounded.
std::optional<std::int64_t> integerOf(const json::value& v) {
    if (v.is_int64()) return v.as_int64();
    if (v.is_uint64() && v.as_uint64() <= static_cast<std::uint64_t>(INT64_MAX)) {
        return static_cast<std::int64_t>(v.as_uint64());
    }
    return std::nullopt;
}

// The fields of one object, read strictly: every getter fails the whole
// read (ok() false) when its field is missing or not what it should be.
class Fields {
  public:
    explicit Fields(const json::object& o) : o_(o) {}
    bool ok() const { return ok_; }
    bool has(const char* key) const { return o_.if_contains(key) != nullptr; }

    std::int64_t integer(const char* key, std::int64_t lo, std::int64_t hi) {
        const json::value* v = o_.if_contains(key);
        const auto i = v ? integerOf(*v) : std::nullopt;
        if (!i || *i < lo || *i > hi) return bad(lo);
        return *i;
    }
    int small(const char* key, std::int64_t lo, std::int64_t hi) {
        return static_cast<int>(integer(key, lo, hi));
    }
    double number(const char* key, double lo, double hi) {
        const json::value* v = o_.if_contains(key);
        return numberIn(v, lo, hi);
    }
    bool flag(const char* key) {
        const json::value* v = o_.if_contains(key);
        if (v == nullptr || !v->is_bool()) return bad(false);
        return v->as_bool();
    }
    std::string text(const char* key) {
        const json::value* v = o_.if_contains(key);
        if (v == nullptr || !v->is_string()) return bad(std::string());
        return std::string(v->as_string());
    }
    // "blue" 0 or "red" 1.
    int seat(const char* key) {
        const std::string s = text(key);
        if (s == "blue") return 0;
        if (s == "red") return 1;
        return bad(0);
    }
    BoardPoint point(const char* key) {
        const json::value* v = o_.if_contains(key);
        if (v == nullptr || !v->is_array() || v->as_array().size() != 2) return bad(BoardPoint{});
        const json::array& a = v->as_array();
        return BoardPoint{static_cast<float>(numberIn(&a[0], -kFarthest, kFarthest)),
                          static_cast<float>(numberIn(&a[1], -kFarthest, kFarthest))};
    }
    std::array<PuckRest, RestState::kPucks> pucks(const char* key) {
        std::array<PuckRest, RestState::kPucks> out{};
        const json::value* v = o_.if_contains(key);
        if (v == nullptr || !v->is_array() || v->as_array().size() != out.size()) return bad(out);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const json::value& p = v->as_array()[i];
            if (!p.is_array() || p.as_array().size() != 3) return bad(out);
            const json::array& a = p.as_array();
            const auto s = integerOf(a[2]);
            if (!s || *s < 0 || *s > 2) return bad(out);
            out[i] = PuckRest{static_cast<float>(numberIn(&a[0], -kFarthest, kFarthest)),
                              static_cast<float>(numberIn(&a[1], -kFarthest, kFarthest)),
                              static_cast<int>(*s)};
        }
        return out;
    }
    const json::value* value(const char* key) const { return o_.if_contains(key); }

  private:
    template <class T>
    T bad(T fallback) {
        ok_ = false;
        return fallback;
    }
    double numberIn(const json::value* v, double lo, double hi) {
        const auto d = v ? numberOf(*v) : std::nullopt;
        if (!d || *d < lo || *d > hi) return bad(lo);
        return *d;
    }

    const json::object& o_;
    bool ok_ = true;
};

std::optional<json::object> parseObject(std::string_view text, std::size_t depth) {
    json::parse_options opts;
    opts.max_depth = depth;
    std::error_code ec;
    json::value v = json::parse(sv(text), ec, {}, opts);
    if (ec || !v.is_object()) return std::nullopt;
    return json::object(std::move(v.as_object()));
}

json::array pointJson(BoardPoint p) {
    return json::array{static_cast<double>(p.x), static_cast<double>(p.y)};
}

json::array pucksJson(const std::array<PuckRest, RestState::kPucks>& pucks) {
    json::array a;
    a.reserve(pucks.size());
    for (const PuckRest& p : pucks) {
        a.push_back(json::array{static_cast<double>(p.x), static_cast<double>(p.y),
                                static_cast<std::int64_t>(p.status)});
    }
    return a;
}

json::object settingsJson(const RoomSettings& s) {
    json::object o{{"boardLength", s.boardLength}, {"friction", s.friction},
                   {"bounciness", s.bounciness},   {"target", s.target},
                   {"bumpers", s.bumpers},         {"physics", s.physics}};
    if (s.turnDays != 0) o["turnDays"] = s.turnDays;
    return o;
}

std::optional<RoomSettings> settingsFrom(const json::value* v) {
    if (v == nullptr || !v->is_object()) return std::nullopt;
    Fields f(v->as_object());
    RoomSettings s;
    s.boardLength = f.number("boardLength", 0.0, 1.0);
    s.friction = f.number("friction", 0.0, 1.0);
    s.bounciness = f.number("bounciness", 0.0, 1.0);
    s.target = f.small("target", 11, 21);
    s.bumpers = f.flag("bumpers");
    // A room stored before rooms recorded it has the first physics.
    s.physics = f.has("physics") ? f.small("physics", 1, kBig) : 1;
    // Absent in rooms made before turn limits: none.
    s.turnDays = f.has("turnDays") ? f.small("turnDays", 0, 7) : 0;
    if (!f.ok() || (s.target != 11 && s.target != 21) || !isTurnDays(s.turnDays)) {
        return std::nullopt;
    }
    return s;
}

json::object stateJson(const OnlineMatch& m) {
    const OnlineMatch::Fields f = m.fields();
    json::array rematch;
    if (f.rematch & 1) rematch.push_back("blue");
    if (f.rematch & 2) rematch.push_back("red");
    return json::object{{"match", f.match},
                        {"round", f.round},
                        {"turn", f.turn},
                        {"side", sideName(m.side())},
                        {"puck", m.puck()},
                        {"phase", f.phase == OnlineMatch::Phase::Over ? "over" : "launch"},
                        {"blueStarts", f.blueStarts},
                        {"blueScore", f.rest.blueScore},
                        {"redScore", f.rest.redScore},
                        {"blueTotal", f.rest.blueTotal},
                        {"redTotal", f.rest.redTotal},
                        {"pucks", pucksJson(f.rest.pucks)},
                        {"rematch", std::move(rematch)}};
}

std::optional<OnlineMatch> stateFrom(const RoomSettings& settings, const json::value* v) {
    if (v == nullptr || !v->is_object()) return std::nullopt;
    Fields r(v->as_object());
    OnlineMatch::Fields f;
    f.match = r.small("match", 1, kBig);
    f.round = r.small("round", 1, kBig);
    f.turn = r.small("turn", 0, 7);
    f.blueStarts = r.flag("blueStarts");
    f.rest.blueScore = r.small("blueScore", 0, kBig);
    f.rest.redScore = r.small("redScore", 0, kBig);
    f.rest.blueTotal = r.small("blueTotal", 0, kBig);
    f.rest.redTotal = r.small("redTotal", 0, kBig);
    f.rest.pucks = r.pucks("pucks");
    const std::string phase = r.text("phase");
    const json::value* rematch = r.value("rematch");
    if (!r.ok() || rematch == nullptr || !rematch->is_array()) return std::nullopt;
    if (phase == "launch") {
        f.phase = OnlineMatch::Phase::Launch;
    } else if (phase == "over") {
        f.phase = OnlineMatch::Phase::Over;
    } else {
        return std::nullopt;
    }
    for (const json::value& s : rematch->as_array()) {
        if (s == "blue") {
            f.rematch |= 1;
        } else if (s == "red") {
            f.rematch |= 2;
        } else {
            return std::nullopt;
        }
    }
    OnlineMatch m(settings);
    if (!m.restore(f)) return std::nullopt;
    return m;
}

void addClock(json::object& o, const TurnClock& clock) {
    if (clock.turnDeadline != 0) o["turnDeadline"] = clock.turnDeadline;
    o["now"] = clock.now;
    o["touched"] = clock.touched;
}

ClientRead refuse(const char* code, std::string message) {
    return ClientRead{std::nullopt, ReadError{code, std::move(message)}};
}

std::optional<std::uint64_t> digestFrom(const json::value& v) {
    if (!v.is_string() || v.as_string().size() != 16) return std::nullopt;
    std::uint64_t d = 0;
    for (const char c : v.as_string()) {
        int n = 0;
        if (c >= '0' && c <= '9') {
            n = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            n = c - 'a' + 10;
        } else {
            return std::nullopt;
        }
        d = (d << 4) | static_cast<std::uint64_t>(n);
    }
    return d;
}

ClientRead readHello(const json::object& o) {
    Fields f(o);
    ClientMessage m;
    m.kind = ClientMessage::Kind::Hello;
    m.version = f.small("version", INT32_MIN, INT32_MAX);
    if (!f.ok()) return refuse("malformed", "hello needs a whole \"version\"");
    if (m.version != kProtocolVersion) return refuse("version", kOutOfDate);
    m.physics = f.small("physics", 1, kBig);
    const std::string action = f.text("action");
    if (!f.ok()) return refuse("malformed", "hello needs \"physics\" and an \"action\"");
    if (action == "create") {
        m.action = HelloAction::Create;
        const auto settings = settingsFrom(f.value("settings"));
        if (!settings) {
            return refuse("malformed",
                          "create needs settings: three positions 0..1, target 11 or 21, "
                          "bumpers true or false, turnDays 0, 1, 3 or 7");
        }
        m.settings = *settings;
        m.settings.physics = m.physics;
    } else if (action == "join") {
        m.action = HelloAction::Join;
    } else if (action == "resume") {
        m.action = HelloAction::Resume;
        m.token = f.text("token");
        m.seen = f.integer("seen", 0, INT32_MAX);
        if (!f.ok()) return refuse("malformed", "resume needs a \"token\" and \"seen\"");
    } else {
        return refuse("malformed", "action is create, join or resume");
    }
    return ClientRead{m, {}};
}

json::object throwJson(const OnlineMatch::Throw& t) {
    return json::object{{"match", t.match},
                        {"round", t.round},
                        {"turn", t.turn},
                        {"side", sideName(t.side)},
                        {"puck", t.puck},
                        {"from", pointJson(t.from)},
                        {"velocity", pointJson(t.velocity)},
                        {"ticks", t.ticks},
                        {"pucks", pucksJson(t.rest.pucks)},
                        {"blueScore", t.rest.blueScore},
                        {"redScore", t.rest.redScore},
                        {"blueTotal", t.rest.blueTotal},
                        {"redTotal", t.rest.redTotal}};
}

std::optional<Event> eventFrom(const json::object& o) {
    Fields f(o);
    Event e;
    const std::string kind = f.text("event");
    e.seq = f.integer("seq", 1, INT64_MAX);
    if (f.text("type") != "event") return std::nullopt;
    e.by = f.has("by") ? f.seat("by") : -1;
    e.clientSeq = f.has("clientSeq") ? f.integer("clientSeq", 0, INT64_MAX) : 0;
    if (!f.ok()) return std::nullopt;
    if (kind == "joined" || kind == "rematch" || kind == "left") {
        e.kind = kind == "joined" ? Event::Kind::Joined
                                  : (kind == "rematch" ? Event::Kind::Rematch : Event::Kind::Left);
        e.seat = f.seat("seat");
    } else if (kind == "throw") {
        e.kind = Event::Kind::Throw;
        OnlineMatch::Throw& t = e.shot;
        e.match = t.match = f.small("match", 1, kBig);
        e.round = t.round = f.small("round", 1, kBig);
        t.turn = f.small("turn", 0, 7);
        t.side = f.seat("side") == 1 ? PuckColor::Red : PuckColor::Blue;
        t.puck = f.small("puck", 0, 7);
        t.from = f.point("from");
        t.velocity = f.point("velocity");
        t.ticks = f.small("ticks", 0, OnlineMatch::kMaxTicks);
        t.rest.pucks = f.pucks("pucks");
        t.rest.blueScore = f.small("blueScore", 0, kBig);
        t.rest.redScore = f.small("redScore", 0, kBig);
        t.rest.blueTotal = f.small("blueTotal", 0, kBig);
        t.rest.redTotal = f.small("redTotal", 0, kBig);
    } else if (kind == "round") {
        e.kind = Event::Kind::Round;
        e.match = f.small("match", 1, kBig);
        e.round = f.small("round", 1, kBig);
        e.blueScore = f.small("blueScore", 0, kBig);
        e.redScore = f.small("redScore", 0, kBig);
        e.blueTotal = f.small("blueTotal", 0, kBig);
        e.redTotal = f.small("redTotal", 0, kBig);
        e.nextBlueStarts = f.seat("nextStarter") == 0;
    } else if (kind == "match") {
        e.kind = Event::Kind::Match;
        e.match = f.small("match", 1, kBig);
        e.round = f.small("rounds", 1, kBig);
        e.winner = f.seat("winner");
        e.blueTotal = f.small("blueTotal", 0, kBig);
        e.redTotal = f.small("redTotal", 0, kBig);
    } else if (kind == "newMatch") {
        e.kind = Event::Kind::NewMatch;
        e.match = f.small("match", 1, kBig);
    } else if (kind == "timeout" || kind == "resign") {
        e.kind = kind == "timeout" ? Event::Kind::Timeout : Event::Kind::Resign;
        e.match = f.small("match", 1, kBig);
        e.seat = f.seat("seat");
        e.winner = f.seat("winner");
        e.message = f.text("message");
        e.blueTotal = f.small("blueTotal", 0, kBig);
        e.redTotal = f.small("redTotal", 0, kBig);
        if (e.winner != 1 - e.seat || e.message.size() > kMaxSentence) return std::nullopt;
    } else {
        return std::nullopt;  // an unknown kind (a later version's) or not an event
    }
    if (!f.ok()) return std::nullopt;
    return e;
}

}  // namespace

// Only lowercase hex passes, which is what newToken writes; the same digits in capitals are
// refused.
bool isToken(std::string_view token) {
    if (token.size() != kTokenHexLength) return false;
    for (const char c : token) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

std::string newRoomName() {
    const std::size_t n = kRoomAlphabet.size();  // 31
    std::string name;
    while (name.size() < kRoomNameLength) {
        unsigned char b[16];
        randomBytes(b, sizeof b);
        for (const unsigned char c : b) {
            // Rejection keeps every letter equally likely.
            if (c < 248 && name.size() < kRoomNameLength) name += kRoomAlphabet[c % n];
        }
    }
    return name;
}

// Sixteen random bytes at two digits each give the 32 characters isToken asks for. The high half
// goes first, so byte 0xa7 becomes "a7".
std::string newToken() {
    unsigned char b[16];
    randomBytes(b, sizeof b);
    static const char* hex = "0123456789abcdef";
    std::string t;
    for (const unsigned char c : b) {
        t += hex[c >> 4];
        t += hex[c & 15];
    }
    return t;
}

// A seat other than 1 reads as blue, so a bad seat number does not show up here.
const char* seatName(int seat) {
    return seat == 1 ? "red" : "blue";
}

const char* sideName(PuckColor color) {
    return color == PuckColor::Red ? "red" : "blue";
}

std::string digestText(std::uint64_t digest) {
    static const char* hex = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i) {
        out[static_cast<std::size_t>(i)] = hex[digest & 15];
        digest >>= 4;
    }
    return out;
}

ClientRead readClientMessage(std::string_view text) {
    if (text.size() > kMaxFrameBytes) {
        return refuse("too-big", "a message is at most 4096 bytes");
    }
    json::parse_options opts;
    opts.max_depth = 6;
    std::error_code ec;
    json::value v = json::parse(sv(text), ec, {}, opts);
    if (ec) {
        return refuse("malformed", "not JSON: " + ec.message());
    }
    if (!v.is_object()) {
        return refuse("malformed", "a message is a JSON object");
    }
    const json::object& o = v.as_object();
    Fields f(o);
    const std::string t = f.text("type");
    if (!f.ok()) {
        return refuse("malformed", "a message needs a \"type\" string");
    }
    ClientMessage m;
    if (t == "ping") {
        m.kind = ClientMessage::Kind::Ping;
        return ClientRead{m, {}};
    }
    if (t == "hello") {
        return readHello(o);
    }
    if (t == "rest") {
        // Version 1's: a device that still sends it is out of date.
        return refuse("version", kOutOfDate);
    }
    if (t != "launch" && t != "rematch" && t != "leave" && t != "resign") {
        return refuse("malformed", "unknown message type");
    }
    m.seq = f.integer("seq", 1, INT32_MAX);
    if (!f.ok()) return refuse("malformed", t + " needs a \"seq\" of at least 1");
    if (t == "rematch") {
        m.kind = ClientMessage::Kind::Rematch;
        return ClientRead{m, {}};
    }
    if (t == "leave") {
        m.kind = ClientMessage::Kind::Leave;
        return ClientRead{m, {}};
    }
    if (t == "resign") {
        m.kind = ClientMessage::Kind::Resign;
        return ClientRead{m, {}};
    }
    m.kind = ClientMessage::Kind::Launch;
    m.puck = f.small("puck", 0, 7);
    if (!f.ok()) return refuse("malformed", "\"puck\" is 0..7");
    m.from = f.point("from");
    m.velocity = f.point("velocity");
    if (!f.ok()) return refuse("malformed", "launch needs \"from\" and \"velocity\" as [x, y]");
    if (const json::value* d = f.value("restDigest")) {
        m.restDigest = digestFrom(*d);
        if (!m.restDigest) return refuse("malformed", "\"restDigest\" is 16 lowercase hex digits");
    }
    return ClientRead{m, {}};
}

std::string helloCreate(const RoomSettings& settings) {
    return str({{"type", "hello"},
                {"version", kProtocolVersion},
                {"physics", settings.physics},
                {"action", "create"},
                {"settings", settingsJson(settings)}});
}

std::string helloJoin() {
    return str({{"type", "hello"},
                {"version", kProtocolVersion},
                {"physics", rules::kPhysicsVersion},
                {"action", "join"}});
}

std::string helloResume(std::string_view token, std::int64_t seen) {
    return str({{"type", "hello"},
                {"version", kProtocolVersion},
                {"physics", rules::kPhysicsVersion},
                {"action", "resume"},
                {"token", sv(token)},
                {"seen", seen}});
}

std::string launchMessage(std::int64_t seq, int puck, BoardPoint from, BoardPoint velocity,
                          std::optional<std::uint64_t> restDigest) {
    json::object o{{"type", "launch"},
                   {"seq", seq},
                   {"puck", puck},
                   {"from", pointJson(from)},
                   {"velocity", pointJson(velocity)}};
    if (restDigest) o["restDigest"] = digestText(*restDigest);
    return str(o);
}

std::string rematchMessage(std::int64_t seq) {
    return str({{"type", "rematch"}, {"seq", seq}});
}

std::string leaveMessage(std::int64_t seq) {
    return str({{"type", "leave"}, {"seq", seq}});
}

std::string resignMessage(std::int64_t seq) {
    return str({{"type", "resign"}, {"seq", seq}});
}

bool isTurnDays(int days) {
    return days == 0 || days == 1 || days == 3 || days == 7;
}

std::string endedEarlyMessage(int seat, bool timedOut) {
    return std::string(seat == 1 ? "Red" : "Blue") + (timedOut ? " ran out of time" : " resigned");
}

std::string pingMessage() {
    return str({{"type", "ping"}});
}

std::vector<Event> throwEvents(const OnlineMatch::Throw& t) {
    std::vector<Event> out;
    Event e;
    e.kind = Event::Kind::Throw;
    e.match = t.match;
    e.round = t.round;
    e.shot = t;
    out.push_back(e);
    if (t.roundClosed) {
        Event r;
        r.kind = Event::Kind::Round;
        r.match = t.match;
        r.round = t.round;
        r.blueScore = t.rest.blueScore;
        r.redScore = t.rest.redScore;
        r.blueTotal = t.roundBlueTotal;
        r.redTotal = t.roundRedTotal;
        r.nextBlueStarts = t.nextBlueStarts;
        out.push_back(r);
    }
    if (t.matchEnded) {
        Event m;
        m.kind = Event::Kind::Match;
        m.match = t.match;
        m.round = t.round;
        m.winner = t.roundRedTotal > t.roundBlueTotal ? 1 : 0;
        m.blueTotal = t.roundBlueTotal;
        m.redTotal = t.roundRedTotal;
        out.push_back(m);
    }
    return out;
}

Event endedEarlyEvent(int loser, bool timedOut, const OnlineMatch& ended) {
    Event e;
    e.kind = timedOut ? Event::Kind::Timeout : Event::Kind::Resign;
    e.match = ended.match();
    e.seat = loser;
    e.winner = 1 - loser;
    e.message = endedEarlyMessage(loser, timedOut);
    e.blueTotal = ended.blueTotal();
    e.redTotal = ended.redTotal();
    return e;
}

const char* eventName(Event::Kind kind) {
    switch (kind) {
        case Event::Kind::Joined:
            return "joined";
        case Event::Kind::Throw:
            return "throw";
        case Event::Kind::Round:
            return "round";
        case Event::Kind::Match:
            return "match";
        case Event::Kind::Rematch:
            return "rematch";
        case Event::Kind::NewMatch:
            return "newMatch";
        case Event::Kind::Left:
            return "left";
        case Event::Kind::Timeout:
            return "timeout";
        case Event::Kind::Resign:
            return "resign";
    }
    return "joined";
}

std::string eventBody(const Event& e) {
    json::object o{{"type", "event"}, {"seq", e.seq}};
    if (e.by >= 0) {
        o["by"] = seatName(e.by);
        o["clientSeq"] = e.clientSeq;
    }
    o["event"] = eventName(e.kind);
    switch (e.kind) {
        case Event::Kind::Joined:
        case Event::Kind::Rematch:
        case Event::Kind::Left:
            o["seat"] = seatName(e.seat);
            break;
        case Event::Kind::Throw:
            for (auto& kv : throwJson(e.shot)) o[kv.key()] = std::move(kv.value());
            break;
        case Event::Kind::Round:
            o["match"] = e.match;
            o["round"] = e.round;
            o["blueScore"] = e.blueScore;
            o["redScore"] = e.redScore;
            o["blueTotal"] = e.blueTotal;
            o["redTotal"] = e.redTotal;
            o["nextStarter"] = e.nextBlueStarts ? "blue" : "red";
            break;
        case Event::Kind::Match:
            o["match"] = e.match;
            o["rounds"] = e.round;
            o["winner"] = seatName(e.winner);
            o["blueTotal"] = e.blueTotal;
            o["redTotal"] = e.redTotal;
            break;
        case Event::Kind::NewMatch:
            o["match"] = e.match;
            break;
        case Event::Kind::Timeout:
        case Event::Kind::Resign:
            o["match"] = e.match;
            o["seat"] = seatName(e.seat);
            o["winner"] = seatName(e.winner);
            o["message"] = e.message;
            o["blueTotal"] = e.blueTotal;
            o["redTotal"] = e.redTotal;
            break;
    }
    return str(o);
}

std::optional<Event> readEvent(std::string_view body) {
    const auto o = parseObject(body, 8);
    if (!o) return std::nullopt;
    return eventFrom(*o);
}

std::optional<ServerMessage> readServerMessage(std::string_view text,
                                               const std::optional<RoomSettings>& settings) {
    const auto body = parseObject(text, 8);
    if (!body) return std::nullopt;
    const json::object& o = *body;
    Fields f(o);
    ServerMessage m;
    const std::string t = f.text("type");
    if (!f.ok()) return std::nullopt;
    if (t == "welcome") {
        m.kind = ServerMessage::Kind::Welcome;
        m.seq = f.integer("seq", 0, INT64_MAX);
        m.room = f.text("room");
        m.watching = f.has("watching") && f.flag("watching");
        if (m.watching) {
            const json::value* seats = f.value("seats");
            if (seats == nullptr || !seats->is_array() || seats->as_array().size() != 2) {
                return std::nullopt;
            }
            for (std::size_t i = 0; i < 2; ++i) {
                const json::value& on = seats->as_array()[i];
                if (!on.is_bool()) return std::nullopt;
                m.seats[i] = on.as_bool();
            }
        } else {
            m.seat = f.seat("seat");
            m.token = f.text("token");
            m.clientSeq = f.integer("clientSeq", 0, INT64_MAX);
            m.peer = f.flag("peer");
        }
        m.clock.turnDeadline = f.has("turnDeadline") ? f.integer("turnDeadline", 1, INT64_MAX) : 0;
        m.clock.now = f.integer("now", 0, INT64_MAX);
        m.clock.touched = f.integer("touched", 0, INT64_MAX);
        const auto s = settingsFrom(f.value("settings"));
        if (!f.ok() || !s) return std::nullopt;
        m.settings = *s;
        m.state = stateFrom(*s, f.value("state"));
        if (!m.state) return std::nullopt;
    } else if (t == "event") {
        m.kind = ServerMessage::Kind::Event;
        const auto e = eventFrom(o);
        if (!e) return std::nullopt;
        m.event = *e;
        m.seq = e->seq;
        if (settings) {
            m.state = stateFrom(*settings, f.value("state"));
            if (!m.state) return std::nullopt;
        }
    } else if (t == "error") {
        m.kind = ServerMessage::Kind::Error;
        m.code = f.text("code");
        m.message = f.has("message") ? f.text("message") : std::string();
        m.fatal = f.has("fatal") && f.flag("fatal");
        m.seq = f.has("seq") ? f.integer("seq", 1, INT64_MAX) : 0;
        if (!f.ok()) return std::nullopt;
    } else if (t == "pong") {
        m.kind = ServerMessage::Kind::Pong;
    } else if (t == "presence") {
        m.kind = ServerMessage::Kind::Presence;
        m.seat = f.seat("seat");
        m.connected = f.flag("connected");
        if (!f.ok()) return std::nullopt;
    } else {
        return std::nullopt;
    }
    return m;
}

std::string welcomeMessage(const std::string& room, int seat, const std::string& token,
                           const RoomSettings& settings, std::int64_t seq, std::int64_t clientSeq,
                           const OnlineMatch& state, bool peer, const TurnClock& clock) {
    json::object o{{"type", "welcome"},
                   {"version", kProtocolVersion},
                   {"room", room},
                   {"seat", seatName(seat)},
                   {"token", token},
                   {"settings", settingsJson(settings)},
                   {"seq", seq},
                   {"clientSeq", clientSeq},
                   {"state", stateJson(state)},
                   {"peer", peer}};
    addClock(o, clock);
    return str(o);
}

std::string watcherWelcomeMessage(const std::string& room, const RoomSettings& settings,
                                  std::int64_t seq, const OnlineMatch& state,
                                  std::array<bool, 2> seats, const TurnClock& clock) {
    json::object o{{"type", "welcome"},
                   {"version", kProtocolVersion},
                   {"room", room},
                   {"watching", true},
                   {"settings", settingsJson(settings)},
                   {"seq", seq},
                   {"state", stateJson(state)},
                   {"seats", json::array{seats[0], seats[1]}}};
    addClock(o, clock);
    return str(o);
}

std::string presenceMessage(int seat, bool connected) {
    return str({{"type", "presence"}, {"seat", seatName(seat)}, {"connected", connected}});
}

std::string pongMessage() {
    return str({{"type", "pong"}});
}

std::string errorMessage(std::string_view code, std::string_view message, bool fatal,
                         std::int64_t seq) {
    json::object o{
        {"type", "error"}, {"code", sv(code)}, {"message", sv(message)}, {"fatal", fatal}};
    if (seq > 0) o["seq"] = seq;
    return str(o);
}

std::string settingsText(const RoomSettings& s) {
    return str(settingsJson(s));
}

std::optional<RoomSettings> readSettings(std::string_view text) {
    const auto o = parseObject(text, 4);
    if (!o) return std::nullopt;
    const json::value v(*o);
    return settingsFrom(&v);
}

std::string stateText(const OnlineMatch& m) {
    return str(stateJson(m));
}

std::optional<OnlineMatch> readState(const RoomSettings& settings, std::string_view text) {
    const auto o = parseObject(text, 6);
    if (!o) return std::nullopt;
    const json::value v(*o);
    return stateFrom(settings, &v);
}

}  // namespace pucklane::net
