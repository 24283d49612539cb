#include "Referee.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <ctime>
#include <set>

#include "EventStates.h"
#include "engine/Rules.h"
#include "record/GameInfo.h"

namespace pucklane::server {

namespace {

constexpr int kMissedPerRead = 64;
constexpr std::int64_t kIdleDays = 7;
constexpr std::int64_t kIdleSeconds = kIdleDays * 24 * 3600;
// Events a match makes besides its throws' (one each) and rounds' (one
// each): joined, rematch twice, newMatch and match.
constexpr int kEventsPerRound = 8 + 1;
constexpr int kEventsBesides = 5;
// Now and then an event is stored with its state, so reading one back
// never rebuilds from further than this many events before it.
constexpr std::int64_t kStateEvery = 16;

// Gives 64 lower-case hex digits. A room's row keeps only this form of a seat's token, not the
// token itself.
std::string sha256Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(text.data(), text.size(), digest, &n, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < n; ++i) {
        // High half first: the byte 0xaf becomes "af".
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

// An empty hash marks a seat nobody has taken, so it must match nothing. The sizes are compared
// first because CRYPTO_memcmp reads the same length from both, in a time that does not depend on
// where they differ.
bool sameHash(const std::string& a, const std::string& b) {
    return !a.empty() && a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// In place of a seat's token hash once its player left: no token matches
// it, and the room is closed for good.
constexpr const char* kLeft = "left";

// The seat whose player left the room, or -1 while it is open.
int leaver(const RoomStore::Room& row) {
    for (int s = 0; s < 2; ++s) {
        if (row.tokenHash[s] == kLeft) return s;
    }
    return -1;
}

std::string leftMessage(int seat) {
    return std::string(seat == 1 ? "Red" : "Blue") + " left the match";
}

std::int64_t nowSeconds() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A watcher's messages besides pings refused before its socket is closed.
constexpr int kWatcherRefusals = 3;

// What the server decides on its own is sent by no socket.
class ServerSide final : public Peer {
  public:
    void deliver(const std::string&) override {}
    void shut(int) override {}
    const std::string& address() const override { return address_; }
    void measure(std::chrono::steady_clock::time_point) override {}

  private:
    std::string address_ = "server";
};

bool turnMoved(const net::OnlineMatch& before, const net::OnlineMatch& after) {
    return before.phase() == net::OnlineMatch::Phase::Over || before.match() != after.match() ||
           before.round() != after.round() || before.turn() != after.turn();
}

// The events of the match in progress so far, from its state alone.
int eventsThisMatch(const net::OnlineMatch& m) {
    return (m.round() - 1) * kEventsPerRound + m.turn() + kEventsBesides;
}

}  // namespace

Referee::Referee(RoomStore& store, Metrics& metrics, Limits limits)
    : store_(store),
      metrics_(metrics),
      limits_(limits),
      creates_(limits.roomsPerMinute, limits.roomsPerMinute / 60.0),
      failedJoins_(limits.failedJoinsPerMinute, limits.failedJoinsPerMinute / 60.0),
      self_(std::make_unique<ServerSide>()) {}

Referee::~Referee() = default;

// The error is delivered before the socket is shut, so the client gets the reason ahead of the
// close. When not fatal, the socket stays open and `closeCode` is unused.
void Referee::refuse(Peer& peer, const std::string& code, const std::string& message, bool fatal,
                     int closeCode) {
    noteRefusal(peer, code, message);
    peer.deliver(net::errorMessage(code, message, fatal));
    if (fatal) peer.shut(closeCode);
}

// Carries the message's number so the client can tell which one failed. The seat's stored number
// does not move, so a corrected message must use the same number again.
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
    const auto s = net::readSettings(row->settings);
    const auto match = s ? net::readState(*s, row->state) : std::nullopt;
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
    if (room.peers[0] == nullptr && room.peers[1] == nullptr && room.unwritten == 0 &&
        room.watchers.empty()) {
        rooms_.erase(room.row.name);  // on disk; loaded again when a seat returns
        --metrics_.roomsOpen;
    }
}

bool Referee::mayCreate(Peer& peer, double now, std::int64_t wallNow) {
    // A try refused for a taken name or a cap counts too, so that creating
    // is no quick way to learn which rooms exist.
    if (!creates_.allow(peer.address(), now)) {
        refuse(peer, "busy",
               "more than " + std::to_string(limits_.roomsPerMinute) +
                   " rooms a minute from your address",
               true, 1013);
        return false;
    }
    std::deque<std::int64_t>& made = made_[peer.address()];
    while (!made.empty() && made.front() <= wallNow - kIdleSeconds) made.pop_front();
    if (made.size() >= static_cast<std::size_t>(limits_.roomsPerAddress)) {
        refuse(peer, "busy",
               "your address made " + std::to_string(limits_.roomsPerAddress) +
                   " rooms in the last 7 days",
               true, 1013);
        return false;
    }
    if (store_.roomCount() >= limits_.roomCap) {
        refuse(peer, "busy", "the server holds as many rooms as it may", true, 1013);
        return false;
    }
    return true;
}

void Referee::hello(Peer& peer, const std::string& name, const net::ClientMessage& m) {
    // What a welcome tells and a resume reads is on disk.
    flush();
    const double now = steadySeconds();
    if (m.action == net::HelloAction::Create) {
        const std::int64_t wallNow = nowSeconds();
        if (!mayCreate(peer, now, wallNow)) return;
        // The server works the room's throws out: its engine's physics it must be.
        if (m.settings.physics != rules::kPhysicsVersion) {
            refuse(peer, "version", net::kOtherPhysics, true);
            return;
        }
        const net::OnlineMatch match(m.settings);
        RoomStore::Room row;
        row.name = name;
        row.settings = net::settingsText(m.settings);
        row.state = net::stateText(match);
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
        made_[peer.address()].push_back(wallNow);
        auto room = std::make_unique<Room>(Room{row, m.settings, match, {nullptr, nullptr}});
        Room* r = room.get();
        rooms_.emplace(name, std::move(room));
        ++metrics_.roomsOpen;
        logLine(peer.address() + " created room " + name);
        welcome(peer, *r, 0, token);
        return;
    }
    // A join or resume that finds no seat is a guess, as far as the server
    // can tell: guesses from an address are few, and a missing room and a
    // full one get the same answer.
    if (!failedJoins_.available(peer.address(), now)) {
        refuse(peer, "rate",
               "more than " + std::to_string(limits_.failedJoinsPerMinute) +
                   " joins that found no seat in a minute from your address",
               true);
        return;
    }
    const bool join = m.action == net::HelloAction::Join;
    Room* room = find(name);
    if (room != nullptr) {
        if (const int gone = leaver(room->row); gone >= 0) {
            refuse(peer, "left", leftMessage(gone), true, 1000);
            forget(*room);
            return;
        }
        if (m.physics != room->settings.physics) {
            refuse(peer, "version", net::kOtherPhysics, true);
            forget(*room);
            return;
        }
    }
    if (room == nullptr || (join && !room->row.tokenHash[1].empty())) {
        failedJoins_.allow(peer.address(), now);
        if (join) {
            refuse(peer, "no-such-room", "no room of that name has a free seat", true);
        } else {
            refuse(peer, "bad-token", "that token holds no seat of this room", true);
        }
        if (room != nullptr) forget(*room);
        return;
    }
    if (join) {
        const std::string token = net::newToken();
        room->row.tokenHash[1] = sha256Hex(token);
        net::Event joined;
        joined.kind = net::Event::Kind::Joined;
        joined.seat = 1;
        commit(peer, *room, room->match, {joined}, -1);
        // The seat is the joiner's once written; a failed write dropped
        // the room and told the joiner.
        if (!flush()) return;
        // The write may have let the room go from memory (no seat held it).
        room = find(name);
        if (room == nullptr) {
            refuse(peer, "unavailable", "the room could not be read back", true, 1011);
            return;
        }
        logLine(peer.address() + " joined room " + name);
        welcome(peer, *room, 1, token);
        return;
    }
    // Resume: the token names the seat.
    if (!net::isToken(m.token)) {
        failedJoins_.allow(peer.address(), now);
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
        failedJoins_.allow(peer.address(), now);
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
    if (it == rooms_.end() || !holds(*it->second, peer)) {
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
    peer.deliver(net::welcomeMessage(room.row.name, seat, token, room.settings, room.row.lastEvent,
                                     room.row.clientSeq[seat], room.match,
                                     room.peers[1 - seat] != nullptr, clockOf(room)));
    presence(room, seat, true);
}

void Referee::presence(Room& room, int seat, bool connected) {
    if (Peer* other = room.peers[1 - seat]) {
        other->deliver(net::presenceMessage(seat, connected));
    }
}

void Referee::left(Peer& peer) {
    for (Accepted& a : unwritten_) {
        if (a.peer == &peer) a.peer = nullptr;
    }
    if (peer.room.empty()) return;
    auto it = rooms_.find(peer.room);
    peer.room.clear();
    if (it == rooms_.end()) return;
    Room& room = *it->second;
    peer.backlogAfter = -1;
    if (peer.watching) {
        unwatch(room, peer);
        forget(room);
        return;
    }
    if (peer.seat >= 0 && room.peers[peer.seat] == &peer) {
        room.peers[peer.seat] = nullptr;
        --metrics_.sockets;
        presence(room, peer.seat, false);
    }
    peer.seat = -1;
    forget(room);
}

void Referee::commit(Peer& peer, Room& room, const net::OnlineMatch& match,
                     std::vector<net::Event> events, std::int64_t clientSeq,
                     std::optional<std::chrono::steady_clock::time_point> arrived, bool isThrow) {
    // The room in memory moves on now, so the messages after this one are
    // checked against it; on disk it does with the write.
    RoomStore::Room& row = room.row;
    const int seat = peer.seat;
    if (clientSeq >= 0 && seat >= 0) row.clientSeq[seat] = clientSeq;
    // The state is built and written once: the row holds it and every event
    // relayed ends with it, spliced in as text rather than copied into each
    // object. An event is stored without it where the events rebuild it.
    row.state = net::stateText(match);
    // To the minute: the idle sweep counts days.
    const std::int64_t now = nowSeconds();
    const bool touched = now - row.touched >= 60;
    if (touched) row.touched = now;
    Accepted a{&room,
               &peer,
               {},
               {},
               arrived.value_or(std::chrono::steady_clock::time_point()),
               arrived.has_value(),
               isThrow,
               seat};
    const std::int64_t before = row.lastEvent;
    for (std::size_t i = 0; i < events.size(); ++i) {
        net::Event& e = events[i];
        row.lastEvent += 1;
        e.seq = row.lastEvent;
        if (clientSeq >= 0 && seat >= 0) {
            e.by = seat;
            e.clientSeq = clientSeq;
        }
        const bool rebuilt = EventStates::rebuilds(net::eventName(e.kind));
        const bool last = i + 1 == events.size();
        const bool keep = !rebuilt || (last && before / kStateEvery != row.lastEvent / kStateEvery);
        std::string body = net::eventBody(e);
        a.relay.push_back(RoomStore::withState(body, row.state));
        a.change.events.push_back({row.lastEvent, std::move(body), keep ? row.state : ""});
    }
    a.change.room = row;
    a.change.touched = touched;
    a.change.clock = clockAfter(room, match);
    room.match = match;
    ++room.unwritten;
    unwritten_.push_back(std::move(a));
    if (!defer_) {
        flush();
    } else if (unwritten_.size() == 1) {
        defer_([this] { flush(); });
    }
}

bool Referee::flush() {
    if (unwritten_.empty()) return true;
    std::vector<Accepted> batch;
    batch.swap(unwritten_);
    std::vector<RoomStore::Change> changes;
    changes.reserve(batch.size());
    for (Accepted& a : batch) changes.push_back(std::move(a.change));
    if (!store_.commit(changes)) {
        dropUnwritten(batch, store_.lastError());
        return false;
    }
    for (Accepted& a : batch) {
        for (const std::string& body : a.relay) {
            for (Peer* p : a.room->peers) {
                // A seat still reading a resume's backlog reads these with it.
                if (p != nullptr && p->backlogAfter < 0) p->deliver(body);
            }
            for (Peer* w : a.room->watchers) {
                if (w->backlogAfter < 0) w->deliver(body);
            }
        }
        if (a.isThrow) ++metrics_.throwsRelayed;
        if (a.timed) {
            // Taken when the relay's frame is written, on the other seat's
            // socket (the sender's own when the other is away).
            Peer* other = a.seat >= 0 ? a.room->peers[1 - a.seat] : nullptr;
            Peer* to = other != nullptr ? other : a.peer;
            if (to != nullptr) to->measure(a.arrived);
        }
        --a.room->unwritten;
    }
    std::set<std::string> done;
    for (const Accepted& a : batch) done.insert(a.room->row.name);
    for (const std::string& name : done) {
        if (auto it = rooms_.find(name); it != rooms_.end()) {
            noticeTurn(*it->second);
            forget(*it->second);
        }
    }
    return true;
}

void Referee::refresh(const std::string& name, std::int64_t seq) {
    if (name.empty()) {
        std::vector<std::string> held;
        for (const auto& kv : rooms_) held.push_back(kv.first);
        for (const std::string& n : held) refresh(n, -1);
        return;
    }
    auto it = rooms_.find(name);
    if (it == rooms_.end() || (seq >= 0 && seq <= it->second->row.lastEvent)) return;
    // What this server accepted goes first: if another wrote those numbers
    // already, the write fails and the room is read anew when a seat returns.
    if (!flush() || (it = rooms_.find(name)) == rooms_.end()) return;
    Room& room = *it->second;
    std::optional<RoomStore::Room> row = store_.load(name);
    if (!row || row->lastEvent <= room.row.lastEvent) return;
    const auto match = net::readState(room.settings, row->state);
    if (!match) return;
    // Only up to the row read: later events come with their own news. All
    // are read before any is relayed, so a failed read relays none and the
    // next news tries again from the same event.
    RoomStore::Events missed;
    for (std::int64_t after = room.row.lastEvent; after < row->lastEvent;) {
        RoomStore::Events more = store_.eventsAfter(name, after, kMissedPerRead);
        if (more.empty() || more.front().first <= after || more.front().first > row->lastEvent) {
            return;
        }
        for (auto& e : more) {
            if (e.first > row->lastEvent) break;
            after = e.first;
            missed.push_back(std::move(e));
        }
    }
    for (const auto& e : missed) {
        for (Peer* p : room.peers) {
            if (p != nullptr && p->backlogAfter < 0) p->deliver(e.second);
        }
    }
    room.row = std::move(*row);
    room.match = *match;
    // Its player left on the other server: the room closes here too.
    if (leaver(room.row) >= 0) {
        for (Peer* p : room.peers) {
            if (p != nullptr) p->shut(1000);
        }
    }
}

void Referee::dropUnwritten(std::vector<Accepted>& batch, const std::string& why) {
    logLine("could not store " + std::to_string(batch.size()) + " messages: " + why);
    const std::string message = "the server could not store the message: " + why;
    std::set<Peer*> told;
    std::set<std::string> rooms;
    for (Accepted& a : batch) {
        rooms.insert(a.room->row.name);
        if (a.peer != nullptr && told.insert(a.peer).second) {
            refuse(*a.peer, "unavailable", message, true, 1011);
        }
    }
    for (const std::string& name : rooms) {
        auto it = rooms_.find(name);
        if (it == rooms_.end()) continue;
        Room& room = *it->second;
        for (Peer* w : std::vector<Peer*>(room.watchers)) {
            w->deliver(net::errorMessage("unavailable", message, true));
            w->shut(1011);
            unwatch(room, *w);
        }
        for (Peer*& p : room.peers) {
            if (p == nullptr) continue;
            if (told.insert(p).second) {
                p->deliver(net::errorMessage("unavailable", message, true));
                p->shut(1011);
            }
            p->room.clear();
            p->seat = -1;
            p = nullptr;
            --metrics_.sockets;
        }
        rooms_.erase(it);
        --metrics_.roomsOpen;
    }
}

void Referee::message(Peer& peer, const net::ClientMessage& m,
                      std::chrono::steady_clock::time_point arrived) {
    using Kind = net::ClientMessage::Kind;
    if (m.kind == Kind::Ping) {
        peer.deliver(net::pongMessage());
        return;
    }
    if (peer.watching) {
        refuseWatcher(peer);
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
    std::vector<net::Event> events;
    if (m.kind == Kind::Leave) {
        leave(peer, room, m.seq);
        return;
    }
    if (m.kind == Kind::Resign) {
        resign(peer, room, m.seq);
        return;
    }
    if (m.kind == Kind::Rematch) {
        if (match.phase() != net::OnlineMatch::Phase::Over) {
            refuseMessage(peer, "not-your-turn", "a rematch comes after the match", m.seq);
            return;
        }
        if ((match.rematchRequests() & (1 << seat)) != 0) {
            refuseMessage(peer, "not-your-turn", "this seat asked for a rematch already", m.seq);
            return;
        }
        const bool started = match.requestRematch(seat);
        net::Event asked;
        asked.kind = net::Event::Kind::Rematch;
        asked.seat = seat;
        events.push_back(asked);
        if (started) {
            net::Event next;
            next.kind = net::Event::Kind::NewMatch;
            next.match = match.match();
            events.push_back(next);
        }
        commit(peer, room, match, std::move(events), m.seq, arrived);
        return;
    }
    if (match.phase() == net::OnlineMatch::Phase::Over || static_cast<int>(match.side()) != seat) {
        refuseMessage(peer, "not-your-turn", "it is not this seat's turn to throw", m.seq);
        return;
    }
    // A throw and the round and match it may close.
    if (eventsThisMatch(match) + 3 > limits_.matchEvents) {
        refuseMessage(peer, "bad-throw",
                      "the match ran to " + std::to_string(limits_.matchEvents) +
                          " events, as long as one may",
                      m.seq);
        return;
    }
    // The engine works the throw out: where the pucks rest is the server's.
    net::OnlineMatch::Throw shot;
    const std::string why = match.throwPuck(m.puck, m.from, m.velocity, &shot);
    if (!why.empty()) {
        refuseMessage(peer, "bad-throw", why, m.seq);
        return;
    }
    if (m.restDigest && *m.restDigest != shot.rest.digest()) {
        ++metrics_.desyncs;
        logLine(peer.address() + " worked a throw out otherwise than the server [room " +
                room.row.name + "]");
    }
    commit(peer, room, match, net::throwEvents(shot), m.seq, arrived, true);
}

void Referee::leave(Peer& peer, Room& room, std::int64_t seq) {
    const int seat = peer.seat;
    room.row.tokenHash[seat] = kLeft;
    net::Event left;
    left.kind = net::Event::Kind::Left;
    left.seat = seat;
    commit(peer, room, room.match, {left}, seq);
    // Written and relayed before the sockets close; a failed write dropped
    // the room and told both seats.
    if (!flush()) return;
    logLine(peer.address() + " left room " + room.row.name);
    // The room is over for both: the event is out, the sockets go.
    for (Peer*& p : room.peers) {
        if (p == nullptr) continue;
        p->shut(1000);
        p->room.clear();
        p->seat = -1;
        p = nullptr;
        --metrics_.sockets;
    }
    forget(room);
}

std::unique_ptr<GameInfo> Referee::exportRoom(const std::string& name) {
    flush();
    Room* room = find(name);
    if (room == nullptr) return nullptr;
    std::unique_ptr<GameInfo> gi = room->match.toRecord();
    gi->shotLog() = shotLog(*room);
    forget(*room);
    return gi;
}

void Referee::noticeTurn(const Room& room) {
    const net::OnlineMatch& m = room.match;
    if (notifier_ == nullptr || m.phase() != net::OnlineMatch::Phase::Launch ||
        room.row.tokenHash[1].empty() || leaver(room.row) >= 0) {
        return;
    }
    const int seat = static_cast<int>(m.side());
    if (room.peers[seat] != nullptr) return;
    const int blue = m.blueTotal();
    const int red = m.redTotal();
    notifier_->turnStarted({room.row.name, seat, seat == 0 ? blue : red, seat == 0 ? red : blue,
                            secondsLeft(room.row.name)});
}

int Referee::seatOf(const std::string& name, const std::string& token) {
    if (!net::isRoomName(name) || !net::isToken(token)) return -1;
    flush();
    Room* room = find(name);
    if (room == nullptr) return -1;
    const std::string hash = sha256Hex(token);
    int seat = -1;
    for (int s = 0; s < 2; ++s) {
        if (sameHash(room->row.tokenHash[s], hash)) seat = s;
    }
    forget(*room);
    return seat;
}

bool Referee::isSeated(const std::string& name, int seat) const {
    auto it = rooms_.find(name);
    return it != rooms_.end() && seat >= 0 && seat < 2 && it->second->peers[seat] != nullptr;
}

ShotLog Referee::shotLog(const Room& room) {
    // Every match starts alike; the log is the current match's throws, as
    // the stored events have them (launched, then ticked exactly).
    const ShotLog::Start start = room.match.logStart();
    ShotLog log;
    log.begin(start);
    for (std::int64_t after = 0; after < room.row.lastEvent;) {
        const RoomStore::Events page = store_.eventsAfter(room.row.name, after, kMissedPerRead);
        if (page.empty()) break;
        for (const auto& [seq, body] : page) {
            after = seq;
            const std::optional<net::Event> e = net::readEvent(body);
            if (!e) continue;
            if (e->kind == net::Event::Kind::NewMatch) {
                log.begin(start);
            } else if (e->kind == net::Event::Kind::Throw) {
                log.append(net::OnlineMatch::logged(e->shot));
            }
        }
    }
    return log;
}

void Referee::pruneCreators(std::int64_t now) {
    for (auto it = made_.begin(); it != made_.end();) {
        while (!it->second.empty() && it->second.front() <= now - kIdleSeconds) {
            it->second.pop_front();
        }
        it = it->second.empty() ? made_.erase(it) : std::next(it);
    }
}

void Referee::watch(Peer& peer, const std::string& name) {
    flush();
    const double now = steadySeconds();
    // A watch of a room that isn't there is a guess like a join's.
    if (!failedJoins_.available(peer.address(), now)) {
        refuse(peer, "rate",
               "more than " + std::to_string(limits_.failedJoinsPerMinute) +
                   " tries that found no room in a minute from your address",
               true);
        return;
    }
    Room* room = find(name);
    if (room == nullptr) {
        failedJoins_.allow(peer.address(), now);
        refuse(peer, "no-such-room", "no room of that name", true);
        return;
    }
    if (room->watchers.size() >= static_cast<std::size_t>(limits_.watchersPerRoom)) {
        refuse(peer, "watchers-full",
               "this match has " + std::to_string(limits_.watchersPerRoom) +
                   " watchers already, as many as it may",
               true, 1013);
        forget(*room);
        return;
    }
    room->watchers.push_back(&peer);
    peer.room = name;
    peer.watching = true;
    ++metrics_.sockets;
    ++metrics_.watchers;
    peer.deliver(net::watcherWelcomeMessage(name, room->settings, room->row.lastEvent, room->match,
                                            {room->peers[0] != nullptr, room->peers[1] != nullptr},
                                            clockOf(*room)));
    // The whole match so far, then live.
    peer.backlogAfter = 0;
    sendBacklog(peer);
}

void Referee::refuseWatcher(Peer& peer) {
    ++peer.watcherRefusals;
    refuse(peer, "watching", "a watcher sends nothing but pings",
           peer.watcherRefusals >= kWatcherRefusals);
}

void Referee::unwatch(Room& room, Peer& peer) {
    auto& w = room.watchers;
    const auto it = std::find(w.begin(), w.end(), &peer);
    if (it == w.end()) return;
    w.erase(it);
    peer.room.clear();
    peer.watching = false;
    peer.backlogAfter = -1;
    --metrics_.sockets;
    --metrics_.watchers;
}

bool Referee::holds(const Room& room, const Peer& peer) const {
    if (peer.watching) {
        return std::find(room.watchers.begin(), room.watchers.end(), &peer) != room.watchers.end();
    }
    return peer.seat >= 0 && room.peers[peer.seat] == &peer;
}

void Referee::resign(Peer& peer, Room& room, std::int64_t seq) {
    if (room.match.phase() == net::OnlineMatch::Phase::Over) {
        refuseMessage(peer, "not-your-turn", "the match is over already", seq);
        return;
    }
    if (room.row.tokenHash[1].empty()) {
        refuseMessage(peer, "not-your-turn", "no friend has joined the match yet", seq);
        return;
    }
    endEarly(peer, room, peer.seat, false, seq);
}

void Referee::endEarly(Peer& by, Room& room, int loser, bool timedOut, std::int64_t seq) {
    net::OnlineMatch match = room.match;
    match.concede(loser);
    const std::string why = net::endedEarlyMessage(loser, timedOut);
    logLine("room " + room.row.name + ": " + why);
    commit(by, room, match, {net::endedEarlyEvent(loser, timedOut, match)}, seq);
}

std::int64_t Referee::turnLimitMs(const net::RoomSettings& s) const {
    const double scale = limits_.clockScale > 0 ? limits_.clockScale : 1.0;
    return static_cast<std::int64_t>(s.turnDays * 86400000.0 / scale);
}

std::optional<RoomStore::Clock> Referee::clockAfter(const Room& room,
                                                    const net::OnlineMatch& next) {
    const std::int64_t limit = turnLimitMs(room.settings);
    if (limit <= 0) return std::nullopt;
    const auto it = clocks_.find(room.row.name);
    RoomStore::Clock c = it != clocks_.end() ? it->second : RoomStore::Clock{};
    // The clock runs from the friend's join until the match is over.
    const bool running = next.phase() != net::OnlineMatch::Phase::Over &&
                         !room.row.tokenHash[1].empty() && leaver(room.row) < 0;
    if (!running) {
        c = {};
    } else if (c.deadline == 0 || turnMoved(room.match, next)) {
        const std::int64_t now = nowMs();
        c = {now + limit, now + limit - limit / 4};
    }
    setClock(room.row.name, c);
    return c;
}

void Referee::setClock(const std::string& name, const RoomStore::Clock& clock) {
    if (auto it = clocks_.find(name); it != clocks_.end()) {
        const RoomStore::Clock& old = it->second;
        due_.erase({old.remindAt != 0 ? old.remindAt : old.deadline, name});
        clocks_.erase(it);
    }
    if (clock.deadline != 0) {
        clocks_[name] = clock;
        due_.insert({clock.remindAt != 0 ? clock.remindAt : clock.deadline, name});
    }
    if (dueChanged_) dueChanged_();
}

void Referee::startClocks() {
    for (const auto& [name, clock] : store_.clocks()) setClock(name, clock);
}

std::int64_t Referee::nextDue() const {
    return due_.empty() ? 0 : due_.begin()->first;
}

void Referee::tick(std::int64_t now) {
    // Each round takes the entry it decides off the list (or moves it
    // later), so this ends.
    for (std::size_t n = due_.size() * 2 + 1; n > 0 && !due_.empty() && due_.begin()->first <= now;
         --n) {
        // A copy: deciding takes the entry, and its name, off the list.
        const std::string name = due_.begin()->second;
        decideClock(name, now);
    }
}

void Referee::decideClock(const std::string& name, std::int64_t now) {
    flush();
    RoomStore::Clock clock = clocks_[name];
    Room* room = find(name);
    if (room == nullptr) {  // swept: nothing to decide
        setClock(name, {});
        return;
    }
    const bool open = room->match.phase() != net::OnlineMatch::Phase::Over &&
                      !room->row.tokenHash[1].empty() && leaver(room->row) < 0;
    const int side = static_cast<int>(room->match.side());
    if (!open) {
        commit(*self_, *room, room->match, {}, -1);  // writes the clock away
    } else if (now >= clock.deadline) {
        endEarly(*self_, *room, side, true, -1);
    } else {
        clock.remindAt = 0;
        setClock(name, clock);
        if (remind_) remind_(name, side, clock.deadline - now);
        // The player away is called back, as when the turn started.
        if (notifier_ != nullptr && room->peers[side] == nullptr) {
            const int blue = room->match.blueTotal();
            const int red = room->match.redTotal();
            notifier_->turnStarted(
                {name, side, side == 0 ? blue : red, side == 0 ? red : blue, secondsLeft(name)});
        }
        commit(*self_, *room, room->match, {}, -1);  // the reminder, once
    }
}

std::int64_t Referee::secondsLeft(const std::string& name) const {
    const auto it = clocks_.find(name);
    if (it == clocks_.end()) return 0;
    return std::max<std::int64_t>(1, (it->second.deadline - nowMs()) / 1000);
}

net::TurnClock Referee::clockOf(const Room& room) const {
    net::TurnClock c;
    c.touched = room.row.touched;
    c.now = nowMs();
    if (const auto it = clocks_.find(room.row.name); it != clocks_.end()) {
        c.turnDeadline = it->second.deadline;
    }
    return c;
}

}  // namespace pucklane::server
