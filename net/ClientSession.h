#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "OnlineMatch.h"
#include "Protocol.h"
#include "RoomSettings.h"
#include "Transport.h"
#include "core/RunLoop.h"

namespace pucklane::net {

// One seat of a room as a device holds it: opens the socket, says hello,
// keeps the token, applies the room's events in order and once each, numbers
// and keeps its own messages until the server has applied them, and after a
// lost socket reconnects with back-off, resumes and resends. Knows no
// screen: the runner and the game drive it alike, on one thread.
class ClientSession final : private Transport::Handler {
  public:
    class Listener {
      public:
        virtual ~Listener() = default;
        // The seat is held (first time and after every reconnect); match()
        // is the server's.
        virtual void welcomed() {}
        // The next event of the room, in order; match() already reflects it.
        virtual void eventReceived(const ServerMessage& event) = 0;
        virtual void connectionChanged(bool connected) { (void)connected; }
        virtual void peerChanged(bool connected) { (void)connected; }
        // The socket is gone (`why`, for people); the next try in `delay` seconds.
        virtual void retrying(const std::string& why, double delay) {
            (void)why;
            (void)delay;
        }
        // The server refused one of this seat's messages for good (its rules
        // or its turn say no); it and the messages sent after it are
        // dropped, and match() stays the server's.
        virtual void refused(const std::string& code, const std::string& message) {
            (void)code;
            (void)message;
        }
        // A try to reach the server before the seat was held failed; the
        // session tries again.
        virtual void attemptFailed(const std::string& why) { (void)why; }
        // The session gave up: a fatal refusal, or no server for too long.
        virtual void failed(const std::string& code, const std::string& message) = 0;
    };

    // `server`: ws://HOST:PORT or wss:// (http:// and https:// mean the same).
    ClientSession(Transport& transport, RunLoop& loop, const std::string& server, std::string room,
                  Listener& listener);
    ~ClientSession() override;
    ClientSession(const ClientSession&) = delete;
    ClientSession& operator=(const ClientSession&) = delete;

    void create(const RoomSettings& settings);
    void join();
    // Takes a seat back with a token kept from before (the page after a reload).
    void resume(const std::string& token, std::int64_t seen);
    // Watches the room, read-only: no seat, no hello; the room's events
    // from the start, then live. Only pings go to the server.
    void watch();
    bool watching() const { return watching_; }
    // The room's last event at the last welcome.
    std::int64_t welcomeSeq() const { return welcomeSeq_; }

    // The seat's moves; sent now or, when the socket is down, after resuming.
    // `restDigest`: of the rest state the device worked out for it.
    void sendLaunch(int puck, BoardPoint from, BoardPoint velocity,
                    std::optional<std::uint64_t> restDigest = std::nullopt);
    void sendRematch();
    // Leaves the room for good; the server ends it for both seats.
    void sendLeave();
    // Gives the match up: the other side wins it.
    void sendResign();
    void ping();

    // How long to keep trying to reconnect, seconds.
    void setGiveUpAfter(double seconds) { giveUpAfter_ = seconds; }
    // The back-off's random draws from this seed (tests); else the system's.
    void seedBackoff(unsigned seed) { jitter_.seed(seed); }
    // Why the socket last closed (a person's words), or "".
    const std::string& lastProblem() const { return lastProblem_; }
    // Drops the socket as a lost connection would (`why`, for people).
    void dropConnection(const std::string& why = "dropped");
    void close();

    const std::string& room() const { return room_; }
    const std::string& token() const { return token_; }
    int seat() const { return seat_; }  // 0 Blue, 1 Red, -1 before welcome
    std::int64_t lastEvent() const { return lastEvent_; }
    // Still reading the events missed before the last welcome: match() is
    // the room's as it was then, not now.
    bool catchingUp() const { return lastEvent_ < welcomeSeq_; }
    bool connected() const { return welcomed_; }
    bool peerConnected() const { return peer_; }
    // When the turn under way at the last welcome runs out (ms since the
    // epoch, the server's clock); 0: no limit.
    std::int64_t turnDeadline() const { return turnDeadline_; }
    const std::optional<OnlineMatch>& match() const { return match_; }
    // The match before the event being received (for a throw: the match
    // its launch was thrown on).
    const std::optional<OnlineMatch>& matchBefore() const { return before_; }
    // Messages the server has not confirmed yet.
    std::size_t unconfirmed() const { return outbox_.size(); }

  private:
    void opened() override;
    void received(const std::string& text) override;
    void closed(const std::string& why) override;
    void connect();
    void send(std::string text);
    void handleWelcome(const ServerMessage& m);
    // Welcomed: the socket is the seat's (or the watcher's) from now on.
    void held();
    void handleEvent(const ServerMessage& m);
    void confirm(std::int64_t seq);
    void handleError(const ServerMessage& m);
    void scheduleReconnect();
    void armWelcomeTimer(double seconds);
    // While the seat is held: a ping now and then, and a server heard from
    // in none of that time is a lost connection.
    void keepAlive();
    void fail(const std::string& code, const std::string& message);

    Transport& transport_;
    RunLoop& loop_;
    std::string url_;
    std::string room_;
    Listener& listener_;
    std::string hello_;  // the first hello; resume once a token is held
    std::string token_;
    RoomSettings settings_;
    int seat_ = -1;
    std::int64_t lastEvent_ = 0;
    std::int64_t welcomeSeq_ = 0;  // the room's last event at the welcome
    std::int64_t nextSeq_ = 1;
    std::vector<std::pair<std::int64_t, std::string>> outbox_;
    std::optional<OnlineMatch> match_;
    std::optional<OnlineMatch> before_;
    bool welcomed_ = false;
    bool watching_ = false;
    std::int64_t turnDeadline_ = 0;
    bool peer_ = false;
    bool done_ = false;
    double lostAt_ = -1.0;
    int attempts_ = 0;  // reconnects since the seat was last held
    double giveUpAfter_ = 30.0;
    std::mt19937 jitter_{std::random_device{}()};
    TimerId retry_ = 0;
    TimerId welcomeTimer_ = 0;  // from the socket's opening to the welcome
    TimerId keepAlive_ = 0;
    double heardAt_ = 0.0;     // the server's last frame
    std::string lastProblem_;  // why the socket last closed
};

}  // namespace pucklane::net
