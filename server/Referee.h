#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Metrics.h"
#include "RateTable.h"
#include "RoomStore.h"
#include "TurnNotifier.h"
#include "net/OnlineMatch.h"
#include "net/Protocol.h"
#include "record/ShotLog.h"

namespace pucklane {
class GameInfo;
}

namespace pucklane::server {

// One match socket as the referee sees it. The socket's session implements
// it; the referee keeps which room and seat it holds.
class Peer {
  public:
    virtual ~Peer() = default;
    // Queues a text frame.
    virtual void deliver(const std::string& text) = 0;
    // Closes with this WebSocket close code once the queued frames are out.
    virtual void shut(int closeCode) = 0;
    virtual const std::string& address() const = 0;
    // The relay latency is taken when the frame queued last is written: from
    // `since`, when the message that made it arrived.
    virtual void measure(std::chrono::steady_clock::time_point since) = 0;
    // Frames queued and not yet written.
    virtual std::size_t queued() const { return 0; }

    std::string room;  // set by the referee at welcome
    int seat = -1;
    // A resume's missed events still to send: those numbered above this
    // (-1: none). Until then the room's new events wait in the store too.
    std::int64_t backlogAfter = -1;
    // A read-only seat on `room`: it takes the events and sends only pings.
    bool watching = false;
    int watcherRefusals = 0;
};

// The rooms and their rules: takes a socket's hello and messages, checks
// each, commits what it accepts to the store and only then relays the
// events to both seats. Knows no socket: the server's sessions call it on
// the one thread that runs the rooms.
class Referee {
  public:
    // What one address or one match may take (the server's options).
    struct Limits {
        std::int64_t roomCap = 100000;
        int roomsPerMinute = 10;        // rooms an address may make a minute
        int roomsPerAddress = 100;      // made in the last 7 days, held at once
        int failedJoinsPerMinute = 20;  // joins and resumes that found no seat
        int matchEvents = 750;          // events a match may run to
        int watchersPerRoom = 32;
        // Tests only: the turn limits pass this many times faster.
        double clockScale = 1.0;
    };
    Referee(RoomStore& store, Metrics& metrics, Limits limits);
    ~Referee();

    void hello(Peer& peer, const std::string& room, const net::ClientMessage& m);
    // A read-only seat on the room: its events from the start, then live.
    void watch(Peer& peer, const std::string& room);
    // `arrived`: when the frame reached the socket, for the relay latency.
    void message(Peer& peer, const net::ClientMessage& m,
                 std::chrono::steady_clock::time_point arrived);
    // The socket is gone: no call reaches `peer` after this.
    void left(Peer& peer);
    // Queues more of a resume's missed events, read from the store a piece
    // at a time, as far as kBacklogFrames queued; the socket calls it again
    // once its queue has drained to half that.
    void sendBacklog(Peer& peer);
    static constexpr std::size_t kBacklogFrames = 128;
    // Sends an error; a fatal one closes the socket with `closeCode`.
    void refuse(Peer& peer, const std::string& code, const std::string& message, bool fatal,
                int closeCode = 1008);
    // A seat's numbered message not applied; the error names it.
    void refuseMessage(Peer& peer, const std::string& code, const std::string& message,
                       std::int64_t seq);
    void noteRefusal(Peer& peer, const std::string& code, const std::string& message);

    // The room's match as a saved game, or null when there is no such room.
    std::unique_ptr<GameInfo> exportRoom(const std::string& name);
    // The seat `token` holds in the room, or -1.
    int seatOf(const std::string& room, const std::string& token);
    // Whether a socket holds the seat now.
    bool isSeated(const std::string& room, int seat) const;
    // Told whenever a seat's turn starts with no socket on it (null: none).
    void setTurnNotifier(TurnNotifier* notifier) { notifier_ = notifier; }

    // Forgets which addresses made rooms more than 7 days before `now`.
    void pruneCreators(std::int64_t now);

    // How to run the write of accepted messages later, once the messages
    // that came with them were taken too (the server posts it to its
    // loop). Unset: each is written at once.
    void deferWrites(std::function<void(std::function<void()>)> defer) {
        defer_ = std::move(defer);
    }
    // Another server sharing the store wrote events of the room up to
    // `seq` (-1: unknown): a room held here is read anew and the events it
    // lacks are relayed, in order. An empty name: every room held here.
    void refresh(const std::string& name, std::int64_t seq);
    // Writes the accepted messages not yet written, then relays their events.
    // False when the write failed: the rooms it held were dropped from
    // memory and their seats told, so they come back to what is on disk.
    bool flush();

    // Turn limits. Reads the rooms' clocks from the store; the server then
    // ticks at once, which decides the turns that ran out while it was down.
    void startClocks();
    // Decides what is due by `nowMs` (milliseconds since the epoch): the
    // turns out of time lose their match, the sides at a quarter of their
    // time left are reminded.
    void tick(std::int64_t nowMs);
    // When tick is next due, or 0 when nothing is.
    std::int64_t nextDue() const;
    // Told whenever nextDue may have moved.
    void onDueChanged(std::function<void()> f) { dueChanged_ = std::move(f); }
    // Told when a side has a quarter of its turn's time left.
    using Reminder = std::function<void(const std::string& room, int seat, std::int64_t msLeft)>;
    void onReminder(Reminder f) { remind_ = std::move(f); }

  private:
    struct Room {
        RoomStore::Room row;
        net::RoomSettings settings;
        net::OnlineMatch match;
        Peer* peers[2] = {nullptr, nullptr};
        int unwritten = 0;  // accepted messages not yet written: kept in memory
        std::vector<Peer*> watchers = {};
    };
    // An accepted message, until it is written and its events relayed.
    struct Accepted {
        Room* room;
        Peer* peer;  // null once the socket is gone
        RoomStore::Change change;
        std::vector<std::string> relay;
        std::chrono::steady_clock::time_point arrived;
        bool timed;  // a throw's or launch's relay, for the latency histogram
        bool isThrow;
        int seat;  // the sender's
    };
    Room* find(const std::string& name);
    void welcome(Peer& peer, Room& room, int seat, const std::string& token);
    void presence(Room& room, int seat, bool connected);
    // Takes the message's effect on the room (with `match` and the events)
    // and writes it with the others that came together; each event is
    // relayed once written.
    void commit(Peer& peer, Room& room, const net::OnlineMatch& match,
                std::vector<net::Event> events, std::int64_t clientSeq,
                std::optional<std::chrono::steady_clock::time_point> arrived = std::nullopt,
                bool isThrow = false);
    void dropUnwritten(std::vector<Accepted>& batch, const std::string& why);
    void forget(Room& room);
    // After a write: a match left waiting on a launch has a turn starting.
    void noticeTurn(const Room& room);
    // The room's current match as a shot log, from its stored events.
    ShotLog shotLog(const Room& room);
    // The seat's player leaves: the room is closed and both seats told.
    void leave(Peer& peer, Room& room, std::int64_t seq);

    // The seat resigns: the friend wins.
    void resign(Peer& peer, Room& room, std::int64_t seq);
    // `loser` loses the match in progress, by time or by resigning.
    void endEarly(Peer& by, Room& room, int loser, bool timedOut, std::int64_t seq);
    // A watcher sent something besides a ping.
    void refuseWatcher(Peer& peer);
    void unwatch(Room& room, Peer& peer);
    bool holds(const Room& room, const Peer& peer) const;
    // The room's turn clock once `next` is its match, or unset when the
    // room has no turn limit.
    std::optional<RoomStore::Clock> clockAfter(const Room& room, const net::OnlineMatch& next);
    void setClock(const std::string& name, const RoomStore::Clock& clock);
    void decideClock(const std::string& name, std::int64_t nowMs);
    std::int64_t turnLimitMs(const net::RoomSettings& s) const;
    // What is left of the turn under way, or 0 with no limit.
    std::int64_t secondsLeft(const std::string& name) const;
    // The turn's deadline and the room's last move, for a welcome.
    net::TurnClock clockOf(const Room& room) const;

    // Whether `peer`'s address may make a room now; refuses it when not.
    bool mayCreate(Peer& peer, double now, std::int64_t wallNow);

    RoomStore& store_;
    Metrics& metrics_;
    Limits limits_;
    RateTable creates_;
    RateTable failedJoins_;
    // When each address made the rooms it made in the last 7 days.
    std::map<std::string, std::deque<std::int64_t>> made_;
    std::function<void(std::function<void()>)> defer_;
    TurnNotifier* notifier_ = nullptr;
    std::vector<Accepted> unwritten_;
    std::map<std::string, std::unique_ptr<Room>> rooms_;  // those with a socket on them
    // Every room's turn clock, in memory or not, and when each is next due.
    std::map<std::string, RoomStore::Clock> clocks_;
    std::set<std::pair<std::int64_t, std::string>> due_;
    std::function<void()> dueChanged_;
    Reminder remind_;
    // The sender of what the server decides on its own (time-outs).
    std::unique_ptr<Peer> self_;
};

}  // namespace pucklane::server
