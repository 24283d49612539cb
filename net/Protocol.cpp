#include "Protocol.h"

#include <unistd.h>

#include <boost/json.hpp>
#include <cmath>
#include <cstring>
#include <limits>

namespace json = boost::json;

namespace pucklane::net {

namespace {

// Fills `out` from the system's cryptographic source.
void randomBytes(unsigned char* out, std::size_t n) {
    while (n > 0) {
        const std::size_t chunk = n < 256 ? n : 256;
        if (getentropy(out, chunk) != 0) {
            std::abort();  // no secure source: no room name or token is safe
        }
        out += chunk;
        n -= chunk;
    }
}

const json::value* field(const json::object& o, std::string_view key) {
    return o.if_contains(key);
}

std::optional<BoardPoint> pointFrom(const json::value* v) {
    if (v == nullptr || !v->is_array() || v->as_array().size() != 2) {
        return std::nullopt;
    }
    const auto x = numberOf(v->as_array()[0]);
    const auto y = numberOf(v->as_array()[1]);
    if (!x || !y || std::fabs(*x) > 1e6 || std::fabs(*y) > 1e6) {
        return std::nullopt;
    }
    return BoardPoint{static_cast<float>(*x), static_cast<float>(*y)};
}

std::optional<int> smallInt(const json::value* v, std::int64_t lo, std::int64_t hi) {
    if (v == nullptr) return std::nullopt;
    const auto i = integerOf(*v);
    if (!i || *i < lo || *i > hi) return std::nullopt;
    return static_cast<int>(*i);
}

ClientRead refuse(const char* code, std::string message) {
    return ClientRead{std::nullopt, ReadError{code, std::move(message)}};
}

std::string str(const json::object& o) {
    return json::serialize(o);
}

const char* phaseName(OnlineMatch::Phase p) {
    switch (p) {
        case OnlineMatch::Phase::Launch:
            return "launch";
        case OnlineMatch::Phase::Rest:
            return "rest";
        case OnlineMatch::Phase::Over:
            return "over";
    }
    return "launch";
}

}  // namespace

bool isRoomName(std::string_view name) {
    if (name.size() != kRoomNameLength) return false;
    for (const char c : name) {
        if (c == '\0' || std::strchr(kRoomAlphabet, c) == nullptr) return false;
    }
    return true;
}

bool isToken(std::string_view token) {
    if (token.size() != kTokenHexLength) return false;
    for (const char c : token) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

std::string newRoomName() {
    const std::size_t n = std::strlen(kRoomAlphabet);  // 31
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

std::string spokenRoomName(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (i == 4 || i == 8) out += '-';
        out += name[i];
    }
    return out;
}

const char* seatName(int seat) {
    return seat == 1 ? "red" : "blue";
}

const char* sideName(PuckColor color) {
    return color == PuckColor::Red ? "red" : "blue";
}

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
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

std::optional<std::int64_t> integerOf(const json::value& v) {
    if (v.is_int64()) return v.as_int64();
    if (v.is_uint64() && v.as_uint64() <= static_cast<std::uint64_t>(INT64_MAX)) {
        return static_cast<std::int64_t>(v.as_uint64());
    }
    return std::nullopt;
}

json::object settingsJson(const RoomSettings& s) {
    json::object o;
    o["boardLength"] = s.boardLength;
    o["friction"] = s.friction;
    o["bounciness"] = s.bounciness;
    o["target"] = s.target;
    o["bumpers"] = s.bumpers;
    if (s.turnDays != 0) o["turnDays"] = s.turnDays;
    return o;
}

std::optional<RoomSettings> settingsFrom(const json::value& v) {
    if (!v.is_object()) return std::nullopt;
    const json::object& o = v.as_object();
    RoomSettings s;
    double* positions[3] = {&s.boardLength, &s.friction, &s.bounciness};
    const char* names[3] = {"boardLength", "friction", "bounciness"};
    for (int i = 0; i < 3; ++i) {
        const json::value* f = field(o, names[i]);
        const auto d = f ? numberOf(*f) : std::nullopt;
        if (!d || *d < 0.0 || *d > 1.0) return std::nullopt;
        *positions[i] = *d;
    }
    const auto target = smallInt(field(o, "target"), 11, 21);
    const json::value* bumpers = field(o, "bumpers");
    if (!target || (*target != 11 && *target != 21) || bumpers == nullptr || !bumpers->is_bool()) {
        return std::nullopt;
    }
    s.target = *target;
    s.bumpers = bumpers->as_bool();
    // Absent in rooms made before turn limits: none.
    if (const json::value* days = field(o, "turnDays")) {
        const auto d = smallInt(days, 0, 7);
        if (!d || !isTurnDays(*d)) return std::nullopt;
        s.turnDays = *d;
    }
    return s;
}

json::array pointJson(BoardPoint p) {
    return json::array{static_cast<double>(p.x), static_cast<double>(p.y)};
}

json::array pucksJson(const WirePucks& pucks) {
    json::array a;
    a.reserve(pucks.size());
    for (const WirePuck& p : pucks) {
        a.push_back(json::array{static_cast<double>(p.x), static_cast<double>(p.y),
                                static_cast<int>(p.status)});
    }
    return a;
}

std::optional<WirePucks> pucksFrom(const json::value& v) {
    if (!v.is_array() || v.as_array().size() != 8) return std::nullopt;
    WirePucks out{};
    for (std::size_t i = 0; i < 8; ++i) {
        const json::value& p = v.as_array()[i];
        if (!p.is_array() || p.as_array().size() != 3) return std::nullopt;
        const json::array& a = p.as_array();
        const auto x = numberOf(a[0]);
        const auto y = numberOf(a[1]);
        const auto s = smallInt(&a[2], 0, 2);
        if (!x || !y || !s || std::fabs(*x) > 1e6 || std::fabs(*y) > 1e6) return std::nullopt;
        out[i] =
            WirePuck{static_cast<float>(*x), static_cast<float>(*y), static_cast<PuckStatus>(*s)};
    }
    return out;
}

json::object stateJson(const OnlineMatch& m) {
    const OnlineMatch::Fields f = m.fields();
    json::object o;
    o["match"] = f.match;
    o["round"] = f.round;
    o["turn"] = f.turn;
    o["side"] = sideName(m.side());
    o["puck"] = m.puck();
    o["phase"] = phaseName(f.phase);
    o["blueStarts"] = f.blueStarts;
    o["blueScore"] = f.blueScore;
    o["redScore"] = f.redScore;
    o["blueTotal"] = f.blueTotal;
    o["redTotal"] = f.redTotal;
    o["pucks"] = pucksJson(f.pucks);
    json::array rematch;
    if (f.rematch & 1) rematch.push_back("blue");
    if (f.rematch & 2) rematch.push_back("red");
    o["rematch"] = std::move(rematch);
    if (f.phase == OnlineMatch::Phase::Rest) {
        o["from"] = pointJson(f.launchFrom);
        o["velocity"] = pointJson(f.launchVelocity);
    }
    return o;
}

std::optional<OnlineMatch> stateFrom(const RoomSettings& settings, const json::value& v) {
    if (!v.is_object()) return std::nullopt;
    const json::object& o = v.as_object();
    OnlineMatch::Fields f;
    constexpr std::int64_t big = 1'000'000'000;
    const auto match = smallInt(field(o, "match"), 1, big);
    const auto round = smallInt(field(o, "round"), 1, big);
    const auto turn = smallInt(field(o, "turn"), 0, 7);
    const auto bs = smallInt(field(o, "blueScore"), 0, big);
    const auto rs = smallInt(field(o, "redScore"), 0, big);
    const auto bt = smallInt(field(o, "blueTotal"), 0, big);
    const auto rt = smallInt(field(o, "redTotal"), 0, big);
    const json::value* starts = field(o, "blueStarts");
    const json::value* phase = field(o, "phase");
    const json::value* pucks = field(o, "pucks");
    const json::value* rematch = field(o, "rematch");
    if (!match || !round || !turn || !bs || !rs || !bt || !rt || !starts || !starts->is_bool() ||
        !phase || !phase->is_string() || !pucks || !rematch || !rematch->is_array()) {
        return std::nullopt;
    }
    const auto p = pucksFrom(*pucks);
    if (!p) return std::nullopt;
    const json::string& ph = phase->as_string();
    if (ph == "launch") {
        f.phase = OnlineMatch::Phase::Launch;
    } else if (ph == "rest") {
        f.phase = OnlineMatch::Phase::Rest;
        const auto from = pointFrom(field(o, "from"));
        const auto vel = pointFrom(field(o, "velocity"));
        if (!from || !vel) return std::nullopt;
        f.launchFrom = *from;
        f.launchVelocity = *vel;
    } else if (ph == "over") {
        f.phase = OnlineMatch::Phase::Over;
    } else {
        return std::nullopt;
    }
    for (const json::value& s : rematch->as_array()) {
        if (!s.is_string()) return std::nullopt;
        if (s.as_string() == "blue") {
            f.rematch |= 1;
        } else if (s.as_string() == "red") {
            f.rematch |= 2;
        } else {
            return std::nullopt;
        }
    }
    f.match = *match;
    f.round = *round;
    f.turn = *turn;
    f.blueStarts = starts->as_bool();
    f.blueScore = *bs;
    f.redScore = *rs;
    f.blueTotal = *bt;
    f.redTotal = *rt;
    f.pucks = *p;
    OnlineMatch m(settings);
    if (!m.restore(f)) return std::nullopt;
    return m;
}

ClientRead readClientMessage(std::string_view text) {
    if (text.size() > kMaxFrameBytes) {
        return refuse("too-big", "a message is at most 4096 bytes");
    }
    json::parse_options opts;
    opts.max_depth = 6;
    std::error_code ec;
    json::value v = json::parse(json::string_view(text.data(), text.size()), ec, {}, opts);
    if (ec) {
        return refuse("malformed", "not JSON: " + ec.message());
    }
    if (!v.is_object()) {
        return refuse("malformed", "a message is a JSON object");
    }
    const json::object& o = v.as_object();
    const json::value* type = field(o, "type");
    if (type == nullptr || !type->is_string()) {
        return refuse("malformed", "a message needs a \"type\" string");
    }
    const json::string& t = type->as_string();
    ClientMessage m;
    if (t == "ping") {
        m.kind = ClientMessage::Kind::Ping;
        return ClientRead{m, {}};
    }
    if (t == "hello") {
        m.kind = ClientMessage::Kind::Hello;
        const auto version = smallInt(field(o, "version"), INT32_MIN, INT32_MAX);
        if (!version) return refuse("malformed", "hello needs a whole \"version\"");
        if (*version != kProtocolVersion) return refuse("version", kOutOfDate);
        m.version = *version;
        const json::value* action = field(o, "action");
        if (action == nullptr || !action->is_string()) {
            return refuse("malformed", "hello needs an \"action\"");
        }
        const json::string& a = action->as_string();
        if (a == "create") {
            m.action = HelloAction::Create;
            const json::value* s = field(o, "settings");
            const auto settings = s ? settingsFrom(*s) : std::nullopt;
            if (!settings) {
                return refuse("malformed",
                              "create needs settings: three positions 0..1, target 11 or 21, "
                              "bumpers true or false, turnDays 0, 1, 3 or 7");
            }
            m.settings = *settings;
        } else if (a == "join") {
            m.action = HelloAction::Join;
        } else if (a == "resume") {
            m.action = HelloAction::Resume;
            const json::value* token = field(o, "token");
            const auto seen = smallInt(field(o, "seen"), 0, INT32_MAX);
            if (token == nullptr || !token->is_string() || !seen) {
                return refuse("malformed", "resume needs a \"token\" and \"seen\"");
            }
            m.token = std::string(token->as_string());
            m.seen = *seen;
        } else {
            return refuse("malformed", "action is create, join or resume");
        }
        return ClientRead{m, {}};
    }
    const auto seq = smallInt(field(o, "seq"), 1, INT32_MAX);
    if (t == "launch" || t == "rest" || t == "rematch" || t == "leave" || t == "resign") {
        if (!seq) return refuse("malformed", std::string(t) + " needs a \"seq\" of at least 1");
        m.seq = *seq;
    }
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
    if (t == "launch" || t == "rest") {
        const auto puck = smallInt(field(o, "puck"), 0, 7);
        if (!puck) return refuse("malformed", "\"puck\" is 0..7");
        m.puck = *puck;
    }
    if (t == "launch") {
        m.kind = ClientMessage::Kind::Launch;
        const auto from = pointFrom(field(o, "from"));
        const auto vel = pointFrom(field(o, "velocity"));
        if (!from || !vel) {
            return refuse("malformed", "launch needs \"from\" and \"velocity\" as [x, y]");
        }
        m.from = *from;
        m.velocity = *vel;
        return ClientRead{m, {}};
    }
    if (t == "rest") {
        m.kind = ClientMessage::Kind::Rest;
        const auto ticks = smallInt(field(o, "ticks"), 0, 1'000'000);
        const json::value* pucks = field(o, "pucks");
        const auto p = pucks ? pucksFrom(*pucks) : std::nullopt;
        if (!ticks || !p) {
            return refuse("malformed", "rest needs \"ticks\" and eight [x, y, status] pucks");
        }
        m.ticks = *ticks;
        m.pucks = *p;
        return ClientRead{m, {}};
    }
    return refuse("malformed", "unknown message type");
}

std::optional<ServerMessage> readServerMessage(std::string_view text) {
    std::error_code ec;
    json::value v = json::parse(json::string_view(text.data(), text.size()), ec);
    if (ec || !v.is_object()) return std::nullopt;
    ServerMessage m;
    m.body = std::move(v.as_object());
    const json::value* type = field(m.body, "type");
    if (type == nullptr || !type->is_string()) return std::nullopt;
    const json::string& t = type->as_string();
    const json::value* seq = field(m.body, "seq");
    if (seq != nullptr) {
        const auto s = integerOf(*seq);
        if (!s) return std::nullopt;
        m.seq = *s;
    }
    if (t == "welcome") {
        m.kind = ServerMessage::Kind::Welcome;
        if (seq == nullptr) return std::nullopt;
    } else if (t == "event") {
        m.kind = ServerMessage::Kind::Event;
        const json::value* e = field(m.body, "event");
        if (seq == nullptr || e == nullptr || !e->is_string()) return std::nullopt;
        m.event = std::string(e->as_string());
    } else if (t == "error") {
        m.kind = ServerMessage::Kind::Error;
        const json::value* c = field(m.body, "code");
        const json::value* f = field(m.body, "fatal");
        if (c == nullptr || !c->is_string()) return std::nullopt;
        m.code = std::string(c->as_string());
        m.fatal = f != nullptr && f->is_bool() && f->as_bool();
    } else if (t == "pong") {
        m.kind = ServerMessage::Kind::Pong;
    } else if (t == "presence") {
        m.kind = ServerMessage::Kind::Presence;
    } else {
        return std::nullopt;
    }
    return m;
}

std::string helloCreate(const RoomSettings& settings) {
    return str({{"type", "hello"},
                {"version", kProtocolVersion},
                {"action", "create"},
                {"settings", settingsJson(settings)}});
}

std::string helloJoin() {
    return str({{"type", "hello"}, {"version", kProtocolVersion}, {"action", "join"}});
}

std::string helloResume(std::string_view token, std::int64_t seen) {
    return str({{"type", "hello"},
                {"version", kProtocolVersion},
                {"action", "resume"},
                {"token", json::string_view(token.data(), token.size())},
                {"seen", seen}});
}

std::string launchMessage(std::int64_t seq, int puck, BoardPoint from, BoardPoint velocity) {
    return str({{"type", "launch"},
                {"seq", seq},
                {"puck", puck},
                {"from", pointJson(from)},
                {"velocity", pointJson(velocity)}});
}

std::string restMessage(std::int64_t seq, int puck, int ticks, const WirePucks& pucks) {
    return str({{"type", "rest"},
                {"seq", seq},
                {"puck", puck},
                {"ticks", ticks},
                {"pucks", pucksJson(pucks)}});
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

std::string errorMessage(std::string_view code, std::string_view message, bool fatal,
                         std::int64_t seq) {
    json::object o{{"type", "error"},
                   {"code", json::string_view(code.data(), code.size())},
                   {"message", json::string_view(message.data(), message.size())},
                   {"fatal", fatal}};
    if (seq > 0) o["seq"] = seq;
    return str(std::move(o));
}

}  // namespace pucklane::net
