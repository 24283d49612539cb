#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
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
    };
    Referee(RoomStore& store, Metrics& metrics, Limits limits);
    ~Referee();

    void hello(Peer& peer, const std::string& room, const net::ClientMessage& m);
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

  private:
    struct Room {
        RoomStore::Room row;
        net::RoomSettings settings;
        net::OnlineMatch match;
        Peer* peers[2] = {nullptr, nullptr};
        int unwritten = 0;  // accepted messages not yet written: kept in memory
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
};

}  // namespace pucklane::server
