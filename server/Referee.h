#pragma once

#include <boost/json/object.hpp>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Metrics.h"
#include "RoomStore.h"
#include "net/OnlineMatch.h"
#include "net/Protocol.h"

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
    Referee(RoomStore& store, Metrics& metrics, std::int64_t roomCap);
    ~Referee();

    void hello(Peer& peer, const std::string& room, const net::ClientMessage& m);
    // `arrived`: when the frame was read, for the relay latency.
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
    int removeIdle(std::int64_t now);

  private:
    struct Room {
        RoomStore::Room row;
        net::RoomSettings settings;
        net::OnlineMatch match;
        Peer* peers[2] = {nullptr, nullptr};
    };
    Room* find(const std::string& name);
    void welcome(Peer& peer, Room& room, int seat, const std::string& token);
    void presence(Room& room, int seat, bool connected);
    // Commits the room (with `match` and the events) and relays; false after
    // a failed write, when nothing changed.
    bool commit(Peer& peer, Room& room, const net::OnlineMatch& match,
                std::vector<boost::json::object> events, std::int64_t clientSeq);
    void forget(Room& room);

    RoomStore& store_;
    Metrics& metrics_;
    std::int64_t roomCap_;
    std::int64_t roomCount_ = -1;                         // counted once, then kept
    std::map<std::string, std::unique_ptr<Room>> rooms_;  // those with a socket on them
};

}  // namespace pucklane::server
