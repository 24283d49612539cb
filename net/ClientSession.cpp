#include "ClientSession.h"

#include <algorithm>
#include <cmath>

namespace pucklane::net {

namespace {

// Reconnects wait a random time up to min(cap, base * 2^n): after a mass
// cut, devices come back spread over the window, not all at once.
constexpr double kBackoffBase = 0.25;
constexpr double kBackoffCap = 60.0;
// A server that opens the socket and never welcomes is a lost connection.
constexpr double kWelcomeTimeout = 10.0;
// A seat held pings this often, and a server silent for kSilence is gone.
constexpr double kPingEvery = 15.0;
constexpr double kSilence = 45.0;

// ws:// or wss:// for the server's address; http(s):// means the same.
std::string socketUrl(std::string server, const std::string& room) {
    if (server.rfind("http://", 0) == 0) {
        server = "ws://" + server.substr(7);
    } else if (server.rfind("https://", 0) == 0) {
        server = "wss://" + server.substr(8);
    }
    while (!server.empty() && server.back() == '/') server.pop_back();
    return server + "/play/" + room;
}

}  // namespace

ClientSession::ClientSession(Transport& transport, RunLoop& loop, const std::string& server,
                             std::string room, Listener& listener)
    : transport_(transport),
      loop_(loop),
      url_(socketUrl(server, room)),
      room_(std::move(room)),
      listener_(listener) {}

ClientSession::~ClientSession() {
    loop_.invalidateTimer(retry_);
    loop_.invalidateTimer(welcomeTimer_);
    loop_.invalidateTimer(keepAlive_);
    transport_.close();
}

void ClientSession::create(const RoomSettings& settings) {
    settings_ = settings;
    hello_ = helloCreate(settings);
    connect();
}

void ClientSession::join() {
    hello_ = helloJoin();
    connect();
}

void ClientSession::resume(const std::string& token, std::int64_t seen) {
    token_ = token;
    lastEvent_ = seen;
    connect();
}

void ClientSession::watch() {
    watching_ = true;
    url_ += "?watch=1";
    connect();
}

void ClientSession::connect() {
    welcomed_ = false;
    // Time for the upgrade too; opened() gives the welcome its own time.
    armWelcomeTimer(2 * kWelcomeTimeout);
    transport_.open(url_, *this);
}

void ClientSession::armWelcomeTimer(double seconds) {
    loop_.invalidateTimer(welcomeTimer_);
    welcomeTimer_ = loop_.scheduleTimer(seconds, false, [this] {
        welcomeTimer_ = 0;
        if (welcomed_ || done_) return;
        dropConnection("no welcome within " + std::to_string(static_cast<int>(kWelcomeTimeout)) +
                       " seconds");
    });
}

void ClientSession::opened() {
    if (!watching_) transport_.send(token_.empty() ? hello_ : helloResume(token_, lastEvent_));
    armWelcomeTimer(kWelcomeTimeout);
}

void ClientSession::keepAlive() {
    loop_.invalidateTimer(keepAlive_);
    heardAt_ = loop_.now();
    keepAlive_ = loop_.scheduleTimer(kPingEvery, true, [this] {
        if (loop_.now() - heardAt_ < kSilence) {
            ping();
            return;
        }
        loop_.invalidateTimer(keepAlive_);
        keepAlive_ = 0;
        dropConnection("the server said nothing for " + std::to_string(static_cast<int>(kSilence)) +
                       " seconds");
    });
}

void ClientSession::received(const std::string& text) {
    heardAt_ = loop_.now();
    // The room's settings are known from the first welcome: a seat's, or
    // the match a watcher was welcomed with.
    const bool known = seat_ >= 0 || (watching_ && match_);
    const std::optional<ServerMessage> m =
        readServerMessage(text, known ? std::optional<RoomSettings>(settings_) : std::nullopt);
    if (!m) {
        return;  // a server of a later version may send more; nothing to act on
    }
    switch (m->kind) {
        case ServerMessage::Kind::Welcome:
            handleWelcome(*m);
            break;
        case ServerMessage::Kind::Event:
            handleEvent(*m);
            break;
        case ServerMessage::Kind::Error:
            handleError(*m);
            break;
        case ServerMessage::Kind::Presence:
            peer_ = m->connected;
            listener_.peerChanged(peer_);
            break;
        case ServerMessage::Kind::Pong:
            break;
    }
}

void ClientSession::handleWelcome(const ServerMessage& m) {
    const bool fresh = token_.empty();  // a create or join, not a resume
    if (watching_) {
        // A watcher's welcome: no seat, no token; the events from the first follow.
        if (!m.watching) {
            fail("malformed", "the server's welcome is not understood");
            return;
        }
        settings_ = m.settings;
        welcomeSeq_ = m.seq;
        turnDeadline_ = m.clock.turnDeadline;
        if (!match_) match_ = m.state;
        held();
        listener_.connectionChanged(true);
        listener_.welcomed();
        return;
    }
    if (m.watching) {
        fail("malformed", "the server's welcome is not understood");
        return;
    }
    settings_ = m.settings;
    welcomeSeq_ = m.seq;
    token_ = m.token;
    seat_ = m.seat;
    peer_ = m.peer;
    turnDeadline_ = m.clock.turnDeadline;
    // The missed events follow the welcome; until they have come the state
    // is the server's latest, which they lead up to.
    if (!match_ || m.seq <= lastEvent_) {
        match_ = m.state;
    }
    if (m.seq < lastEvent_) {
        lastEvent_ = m.seq;  // a server that lost events cannot be trusted to fill gaps
    }
    if (fresh) {
        // A new seat (create or join): no missed events follow, the state is
        // the room's as of its latest event (for a joiner, its own "joined"),
        // so the next event is the one after. Else the first would look like
        // a gap and cost a reconnect.
        lastEvent_ = m.seq;
    }
    held();
    confirm(m.clientSeq);
    nextSeq_ = std::max(nextSeq_, m.clientSeq + 1);
    listener_.connectionChanged(true);
    listener_.welcomed();
    for (const auto& [seq, text] : outbox_) {
        transport_.send(text);
    }
}

void ClientSession::held() {
    welcomed_ = true;
    loop_.invalidateTimer(welcomeTimer_);
    welcomeTimer_ = 0;
    keepAlive();
    lostAt_ = -1.0;
    attempts_ = 0;
}

void ClientSession::handleEvent(const ServerMessage& m) {
    if (m.seq <= lastEvent_) {
        return;  // had it already
    }
    if (m.seq != lastEvent_ + 1) {
        dropConnection("a gap in the events");  // resuming fills it
        return;
    }
    lastEvent_ = m.seq;
    before_ = match_;
    if (m.state) match_ = m.state;
    if (m.event.by == seat_) confirm(m.event.clientSeq);
    if (m.event.kind == Event::Kind::Joined && seat_ == 0) {
        peer_ = true;
    }
    listener_.eventReceived(m);
}

void ClientSession::confirm(std::int64_t seq) {
    outbox_.erase(std::remove_if(outbox_.begin(), outbox_.end(),
                                 [seq](const auto& item) { return item.first <= seq; }),
                  outbox_.end());
}

void ClientSession::handleError(const ServerMessage& m) {
    const std::string message = m.message.empty() ? m.code : m.message;
    if (m.fatal) {
        if (m.code == "rate" || m.code == "busy" || m.code == "unavailable") {
            return;  // the close follows; back off and try again
        }
        fail(m.code, message);
        return;
    }
    // duplicate: applied before the socket dropped (the event says so too);
    // bad-seq: sent after a message that was refused.
    if (m.code != "not-your-turn" && m.code != "bad-throw") {
        return;
    }
    // A message refused by the server's rules or turn is refused again
    // whenever it is sent, and the server expects its number for the next
    // one: kept, it would hold back every later message for good. Those
    // sent after it were sent on the board it would have made, so they go too, and
    // the numbering goes on from it. An error for any other message is old.
    if (outbox_.empty() || outbox_.front().first != m.seq) {
        return;
    }
    outbox_.clear();
    nextSeq_ = m.seq;
    listener_.refused(m.code, message);
}

void ClientSession::send(std::string text) {
    if (welcomed_) transport_.send(text);
}

void ClientSession::sendLaunch(int puck, BoardPoint from, BoardPoint velocity,
                               std::optional<std::uint64_t> restDigest) {
    const std::int64_t seq = nextSeq_++;
    outbox_.emplace_back(seq, launchMessage(seq, puck, from, velocity, restDigest));
    send(outbox_.back().second);
}

void ClientSession::sendRematch() {
    const std::int64_t seq = nextSeq_++;
    outbox_.emplace_back(seq, rematchMessage(seq));
    send(outbox_.back().second);
}

void ClientSession::sendLeave() {
    const std::int64_t seq = nextSeq_++;
    outbox_.emplace_back(seq, leaveMessage(seq));
    send(outbox_.back().second);
}

void ClientSession::sendResign() {
    const std::int64_t seq = nextSeq_++;
    outbox_.emplace_back(seq, resignMessage(seq));
    send(outbox_.back().second);
}

void ClientSession::ping() {
    send(pingMessage());
}

void ClientSession::closed(const std::string& why) {
    if (done_) return;
    loop_.invalidateTimer(welcomeTimer_);
    loop_.invalidateTimer(keepAlive_);
    welcomeTimer_ = 0;
    keepAlive_ = 0;
    lastProblem_ = why;
    if (welcomed_) {
        listener_.connectionChanged(false);
    } else {
        listener_.attemptFailed(why);
    }
    welcomed_ = false;
    scheduleReconnect();
}

void ClientSession::dropConnection(const std::string& why) {
    transport_.close();
    closed(why);
}

void ClientSession::scheduleReconnect() {
    if (done_ || retry_ != 0) return;
    if (lostAt_ < 0) lostAt_ = loop_.now();
    if (loop_.now() - lostAt_ > giveUpAfter_) {
        fail("unreachable", "no server for " + std::to_string(static_cast<int>(giveUpAfter_)) +
                                " seconds (" + lastProblem_ + ")");
        return;
    }
    const double window =
        std::min(kBackoffCap, kBackoffBase * std::ldexp(1.0, std::min(attempts_, 30)));
    ++attempts_;
    const double delay = std::uniform_real_distribution<double>(0.0, window)(jitter_);
    listener_.retrying(lastProblem_, delay);
    retry_ = loop_.scheduleTimer(delay, false, [this] {
        retry_ = 0;
        connect();
    });
}

void ClientSession::fail(const std::string& code, const std::string& message) {
    if (done_) return;
    done_ = true;
    loop_.invalidateTimer(retry_);
    loop_.invalidateTimer(welcomeTimer_);
    loop_.invalidateTimer(keepAlive_);
    retry_ = 0;
    welcomeTimer_ = 0;
    keepAlive_ = 0;
    transport_.close();
    listener_.failed(code, message);
}

void ClientSession::close() {
    done_ = true;
    loop_.invalidateTimer(retry_);
    loop_.invalidateTimer(welcomeTimer_);
    loop_.invalidateTimer(keepAlive_);
    retry_ = 0;
    welcomeTimer_ = 0;
    keepAlive_ = 0;
    transport_.close();
}

}  // namespace pucklane::net
