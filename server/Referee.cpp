#include "Referee.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <boost/json.hpp>
#include <ctime>

#include "record/GameInfo.h"

namespace json = boost::json;

namespace pucklane::server {

namespace {

constexpr int kMissedPerRead = 64;

std::string sha256Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(text.data(), text.size(), digest, &n, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < n; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

bool sameHash(const std::string& a, const std::string& b) {
    return !a.empty() && a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::int64_t nowSeconds() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

}  // namespace

Referee::Referee(RoomStore& store, Metrics& metrics, std::int64_t roomCap)
    : store_(store), metrics_(metrics), roomCap_(roomCap) {}

Referee::~Referee() = default;

void Referee::refuse(Peer& peer, const std::string& code, const std::string& message, bool fatal,
                     int closeCode) {
    noteRefusal(peer, code, message);
    peer.deliver(net::errorMessage(code, message, fatal));
    if (fatal) peer.shut(closeCode);
}

void Referee::refuseMessage(Peer& peer, const std::string& code, const std::string& message,
                            std::int64_t seq) {
    noteRefusal(peer, code, message);
    peer.deliver(net::errorMessage(code, message, false, seq));
}

void Referee::noteRefusal(Peer& peer, const std::string& code, const std::string& message) {
    metrics_.refused(code);
    logLine(peer.address() + " refused (" + code + "): " + message +
            (peer.room.empty() ? "" : " [room " + peer.room + "]"));
}

Referee::Room* Referee::find(const std::string& name) {
    auto it = rooms_.find(name);
    if (it != rooms_.end()) return it->second.get();
    std::optional<RoomStore::Room> row = store_.load(name);
    if (!row) return nullptr;
    std::error_code ec;
    const json::value settings = json::parse(row->settings, ec);
    const auto s = ec ? std::nullopt : net::settingsFrom(settings);
    const json::value state = json::parse(row->state, ec);
    const auto match = (ec || !s) ? std::nullopt : net::stateFrom(*s, state);
    if (!match) {
        logLine("room " + name + ": stored state is not usable");
        return nullptr;
    }
    auto room = std::make_unique<Room>(Room{std::move(*row), *s, *match, {nullptr, nullptr}});
    Room* r = room.get();
    rooms_.emplace(name, std::move(room));
    ++metrics_.roomsOpen;
    return r;
}

void Referee::forget(Room& room) {
    if (room.peers[0] == nullptr && room.peers[1] == nullptr) {
        rooms_.erase(room.row.name);  // on disk; loaded again when a seat returns
        --metrics_.roomsOpen;
    }
}

void Referee::hello(Peer& peer, const std::string& name, const net::ClientMessage& m) {
    if (m.action == net::HelloAction::Create) {
        if (roomCount_ < 0) roomCount_ = store_.roomCount();
        if (roomCount_ >= roomCap_) {
            refuse(peer, "busy", "the server holds as many rooms as it may", true, 1013);
            return;
        }
        const net::OnlineMatch match(m.settings);
        RoomStore::Room row;
        row.name = name;
        row.settings = json::serialize(net::settingsJson(m.settings));
        row.state = json::serialize(net::stateJson(match));
        const std::string token = net::newToken();
        row.tokenHash[0] = sha256Hex(token);
        row.touched = nowSeconds();
        if (find(name) != nullptr) {
            refuse(peer, "room-taken", "a room of that name exists: choose another name", true);
            return;
        }
        if (!store_.insert(row)) {
            refuse(peer, "unavailable", "the room could not be stored", true, 1011);
            return;
        }
        ++roomCount_;
        auto room = std::make_unique<Room>(Room{row, m.settings, match, {nullptr, nullptr}});
        Room* r = room.get();
        rooms_.emplace(name, std::move(room));
        ++metrics_.roomsOpen;
        logLine(peer.address() + " created room " + name);
        welcome(peer, *r, 0, token);
        return;
    }
    Room* room = find(name);
    if (room == nullptr) {
        refuse(peer, "no-such-room", "there is no room of that name", true);
        return;
    }
    if (m.action == net::HelloAction::Join) {
        if (!room->row.tokenHash[1].empty()) {
            refuse(peer, "room-full", "both seats of this room are taken", true);
            forget(*room);
            return;
        }
        const std::string token = net::newToken();
        RoomStore::Room row = room->row;
        row.tokenHash[1] = sha256Hex(token);
        json::object joined{{"event", "joined"}, {"seat", "red"}};
        const RoomStore::Room before = room->row;
        room->row.tokenHash[1] = row.tokenHash[1];
        if (!commit(peer, *room, room->match, {joined}, -1)) {
            room->row = before;
            forget(*room);
            return;
        }
        logLine(peer.address() + " joined room " + name);
        welcome(peer, *room, 1, token);
        return;
    }
    // Resume: the token names the seat.
    if (!net::isToken(m.token)) {
        refuse(peer, "bad-token", "that token holds no seat of this room", true);
        forget(*room);
        return;
    }
    const std::string hash = sha256Hex(m.token);
    int seat = -1;
    for (int s = 0; s < 2; ++s) {
        if (sameHash(room->row.tokenHash[s], hash)) seat = s;
    }
    if (seat < 0) {
        refuse(peer, "bad-token", "that token holds no seat of this room", true);
        forget(*room);
        return;
    }
    if (Peer* old = room->peers[seat]) {
        old->deliver(
            net::errorMessage("replaced", "this seat was taken back on another socket", true));
        old->shut(1000);
        old->room.clear();
        old->seat = -1;
        old->backlogAfter = -1;
        room->peers[seat] = nullptr;
        --metrics_.sockets;
    }
    ++metrics_.resumes;
    welcome(peer, *room, seat, m.token);
    // Every event the device missed, in order, in pieces as its socket takes them.
    peer.backlogAfter = std::max<std::int64_t>(0, m.seen);
    sendBacklog(peer);
}

void Referee::sendBacklog(Peer& peer) {
    if (peer.backlogAfter < 0) return;
    auto it = rooms_.find(peer.room);
    if (it == rooms_.end() || peer.seat < 0 || it->second->peers[peer.seat] != &peer) {
        peer.backlogAfter = -1;
        return;
    }
    const Room& room = *it->second;
    // At most two reads a call: a long backlog never holds the thread.
    for (int reads = 0;
         reads < 2 && peer.backlogAfter < room.row.lastEvent && peer.queued() < kBacklogFrames;
         ++reads) {
        const RoomStore::Events missed =
            store_.eventsAfter(room.row.name, peer.backlogAfter, kMissedPerRead);
        if (missed.empty()) {
            logLine("room " + room.row.name + ": the events after " +
                    std::to_string(peer.backlogAfter) + " are missing from the store");
            peer.backlogAfter = room.row.lastEvent;
            break;
        }
        for (const auto& [seq, body] : missed) {
            peer.deliver(body);
            peer.backlogAfter = seq;
        }
    }
    if (peer.backlogAfter >= room.row.lastEvent) peer.backlogAfter = -1;  // caught up: live now
}

void Referee::welcome(Peer& peer, Room& room, int seat, const std::string& token) {
    room.peers[seat] = &peer;
    peer.room = room.row.name;
    peer.seat = seat;
    ++metrics_.sockets;
    json::object w{{"type", "welcome"},
                   {"version", net::kProtocolVersion},
                   {"room", room.row.name},
                   {"seat", net::seatName(seat)},
                   {"token", token},
                   {"settings", net::settingsJson(room.settings)},
                   {"seq", room.row.lastEvent},
                   {"clientSeq", room.row.clientSeq[seat]},
                   {"state", net::stateJson(room.match)},
                   {"peer", room.peers[1 - seat] != nullptr}};
    peer.deliver(json::serialize(w));
    presence(room, seat, true);
}

void Referee::presence(Room& room, int seat, bool connected) {
    if (Peer* other = room.peers[1 - seat]) {
        other->deliver(json::serialize(json::object{
            {"type", "presence"}, {"seat", net::seatName(seat)}, {"connected", connected}}));
    }
}

void Referee::left(Peer& peer) {
    if (peer.room.empty()) return;
    auto it = rooms_.find(peer.room);
    peer.room.clear();
    if (it == rooms_.end()) return;
    Room& room = *it->second;
    peer.backlogAfter = -1;
    if (peer.seat >= 0 && room.peers[peer.seat] == &peer) {
        room.peers[peer.seat] = nullptr;
        --metrics_.sockets;
        presence(room, peer.seat, false);
    }
    peer.seat = -1;
    forget(room);
}

bool Referee::commit(Peer& peer, Room& room, const net::OnlineMatch& match,
                     std::vector<json::object> events, std::int64_t clientSeq) {
    RoomStore::Room row = room.row;
    const int seat = peer.seat;
    if (clientSeq >= 0 && seat >= 0) row.clientSeq[seat] = clientSeq;
    // The state is built and written once: the row holds it and every event
    // ends with it, spliced in as text rather than copied into each object.
    row.state = json::serialize(net::stateJson(match));
    row.touched = nowSeconds();
    RoomStore::Events stored;
    for (json::object& e : events) {
        row.lastEvent += 1;
        json::object full{{"type", "event"}, {"seq", row.lastEvent}};
        if (clientSeq >= 0 && seat >= 0) {
            full["by"] = net::seatName(seat);
            full["clientSeq"] = clientSeq;
        }
        for (auto& kv : e) full[kv.key()] = std::move(kv.value());
        std::string body = json::serialize(full);
        body.pop_back();  // the closing brace; the object is never empty
        body += ",\"state\":";
        body += row.state;
        body += '}';
        stored.emplace_back(row.lastEvent, std::move(body));
    }
    if (!store_.commit(row, stored)) {
        refuse(peer, "unavailable", "the server could not store the message: " + store_.lastError(),
               true, 1011);
        return false;
    }
    room.row = std::move(row);
    room.match = match;
    for (const auto& [seq, body] : stored) {
        for (Peer* p : room.peers) {
            // A seat still reading a resume's backlog reads these with it.
            if (p != nullptr && p->backlogAfter < 0) p->deliver(body);
        }
    }
    return true;
}

void Referee::message(Peer& peer, const net::ClientMessage& m,
                      std::chrono::steady_clock::time_point arrived) {
    using Kind = net::ClientMessage::Kind;
    if (m.kind == Kind::Ping) {
        peer.deliver("{\"type\":\"pong\"}");
        return;
    }
    if (m.kind == Kind::Hello) {
        refuse(peer, "hello-first", "hello comes once, first", true);
        return;
    }
    auto it = rooms_.find(peer.room);
    if (it == rooms_.end() || peer.seat < 0) {
        refuse(peer, "hello-first", "say hello first", true);
        return;
    }
    Room& room = *it->second;
    const int seat = peer.seat;
    const std::int64_t last = room.row.clientSeq[seat];
    if (m.seq == last) {
        refuseMessage(peer, "duplicate",
                      "message " + std::to_string(m.seq) + " was applied already", m.seq);
        return;
    }
    if (m.seq != last + 1) {
        refuseMessage(
            peer, "bad-seq",
            "expected message " + std::to_string(last + 1) + ", not " + std::to_string(m.seq),
            m.seq);
        return;
    }
    net::OnlineMatch match = room.match;
    std::vector<json::object> events;
    const json::string side = net::sideName(match.side());
    if (m.kind == Kind::Rematch) {
        if (match.phase() != net::OnlineMatch::Phase::Over) {
            refuseMessage(peer, "not-your-turn", "a rematch comes after the match", m.seq);
            return;
        }
        const bool started = match.requestRematch(seat);
        events.push_back({{"event", "rematch"}, {"seat", net::seatName(seat)}});
        if (started) events.push_back({{"event", "newMatch"}, {"match", match.match()}});
        commit(peer, room, match, std::move(events), m.seq);
        return;
    }
    if (match.phase() == net::OnlineMatch::Phase::Over || static_cast<int>(match.side()) != seat) {
        refuseMessage(peer, "not-your-turn", "it is not this seat's turn to throw", m.seq);
        return;
    }
    if (m.kind == Kind::Launch) {
        const std::string why = match.checkLaunch(m.puck, m.from, m.velocity);
        if (!why.empty()) {
            refuseMessage(peer, "bad-throw", why, m.seq);
            return;
        }
        match.applyLaunch(m.from, m.velocity);
        events.push_back({{"event", "launch"},
                          {"match", match.match()},
                          {"round", match.round()},
                          {"turn", match.turn()},
                          {"side", side},
                          {"puck", m.puck},
                          {"from", net::pointJson(m.from)},
                          {"velocity", net::pointJson(m.velocity)}});
    } else {
        const std::string why = match.checkRest(m.puck, m.pucks);
        if (!why.empty()) {
            refuseMessage(peer, "bad-throw", why, m.seq);
            return;
        }
        const BoardPoint from = match.launchFrom();
        const BoardPoint velocity = match.launchVelocity();
        const int matchNumber = match.match();
        const net::OnlineMatch::Outcome out = match.applyRest(m.pucks);
        events.push_back({{"event", "throw"},
                          {"match", matchNumber},
                          {"round", out.round},
                          {"turn", out.turn},
                          {"side", side},
                          {"puck", out.puck},
                          {"from", net::pointJson(from)},
                          {"velocity", net::pointJson(velocity)},
                          {"ticks", m.ticks},
                          {"pucks", net::pucksJson(out.pucks)},
                          {"blueScore", out.blueScore},
                          {"redScore", out.redScore},
                          {"blueTotal", out.blueTotal},
                          {"redTotal", out.redTotal}});
        if (out.roundClosed) {
            events.push_back({{"event", "round"},
                              {"match", matchNumber},
                              {"round", out.round},
                              {"blueScore", out.blueScore},
                              {"redScore", out.redScore},
                              {"blueTotal", out.roundBlueTotal},
                              {"redTotal", out.roundRedTotal},
                              {"nextStarter", out.nextBlueStarts ? "blue" : "red"}});
        }
        if (out.matchEnded) {
            const bool red = out.roundRedTotal > out.roundBlueTotal;
            events.push_back({{"event", "match"},
                              {"match", matchNumber},
                              {"rounds", out.round},
                              {"winner", red ? "red" : "blue"},
                              {"blueTotal", out.roundBlueTotal},
                              {"redTotal", out.roundRedTotal}});
        }
    }
    if (commit(peer, room, match, std::move(events), m.seq)) {
        if (m.kind == Kind::Rest) ++metrics_.throwsRelayed;
        metrics_.relayed(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - arrived).count());
    }
}

std::unique_ptr<GameInfo> Referee::exportRoom(const std::string& name) {
    Room* room = find(name);
    if (room == nullptr) return nullptr;
    std::unique_ptr<GameInfo> gi = room->match.toRecord();
    forget(*room);
    return gi;
}

int Referee::removeIdle(std::int64_t now) {
    const int removed = store_.removeIdle(now - 7 * 24 * 3600);
    if (removed > 0) {
        roomCount_ = -1;
        logLine("removed " + std::to_string(removed) + " rooms idle for 7 days");
    }
    return removed;
}

}  // namespace pucklane::server
