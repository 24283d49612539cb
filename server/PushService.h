#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Metrics.h"
#include "RoomStore.h"
#include "TurnNotifier.h"
#include "Vapid.h"

namespace boost::asio::ssl {
class context;
}

namespace pucklane::server {

// Web Push for the page's players: the seats' subscriptions (the HTTP API
// under /push/), and a push to a seat whose turn started while it had no
// socket. Every push is encrypted for its subscription (RFC 8291), signed
// with the server's VAPID key (RFC 8292, made at first start and kept in
// the database), and sent over HTTPS only to a public address, each step
// under a time limit, from a bounded queue, at most one a room a minute
// (a later one waits out the minute, replacing any waiting before it).
// Runs on the thread that runs the io_context.
class PushService final : public TurnNotifier {
  public:
    struct Options {
        std::string contact;         // the VAPID token's subject ("mailto:...")
        bool testEndpoints = false;  // loopback endpoints allowed, for tests
        std::string ca;              // a file of certificates trusted besides the system's
        std::chrono::milliseconds step{10000};  // each of resolve, connect, TLS, write, read
        std::size_t queueLimit = 256;           // pushes waiting to be sent
        int inFlight = 8;                       // sent at once
        std::chrono::seconds roomInterval{60};
        std::int64_t defaultTtl = 28 * 24 * 3600;  // for a turn with no limit
    };
    // What the routes answer: a status and a JSON body (empty for 204).
    struct Answer {
        int status = 204;
        std::string body;
    };
    using SeatOf = std::function<int(const std::string& room, const std::string& token)>;
    using Seated = std::function<bool(const std::string& room, int seat)>;

    PushService(boost::asio::io_context& ioc, RoomStore& store, Metrics& metrics, Options options,
                SeatOf seatOf, Seated seated);
    ~PushService() override;
    PushService(const PushService&) = delete;
    PushService& operator=(const PushService&) = delete;

    // Reads the VAPID key from the store, or makes and keeps one; false
    // with `error` set when it can do neither or the CA file is unusable.
    bool start(std::string& error);
    // Stops sending: what is queued is dropped, exchanges are cut.
    void stop();

    // GET /push/key, POST /push/subscribe and POST /push/unsubscribe.
    Answer key() const;
    Answer subscribe(const std::string& body);
    Answer unsubscribe(const std::string& body);
    static constexpr std::size_t kMaxBody = 4096;

    void turnStarted(const Turn& turn) override;

    // The text a push for `turn` shows.
    static std::string message(const Turn& turn);

    struct Exchange;
    struct Request {
        std::string room;
        int seat = 0;
        std::string endpoint;
        std::string body;  // encrypted
        std::int64_t ttl = 0;
    };

  private:
    struct RoomPace {
        std::chrono::steady_clock::time_point last;
        std::optional<Turn> waiting;
        std::unique_ptr<boost::asio::steady_timer> timer;
    };
    void send(const Turn& turn);
    void waitOut(const std::string& room);
    void startMore();
    void finished(const Request& request, const std::string& outcome, int status);
    void prunePaces(std::chrono::steady_clock::time_point now);

    boost::asio::io_context& ioc_;
    RoomStore& store_;
    Metrics& metrics_;
    Options options_;
    SeatOf seatOf_;
    Seated seated_;
    std::optional<Vapid> vapid_;
    std::unique_ptr<boost::asio::ssl::context> tls_;
    std::deque<Request> queue_;
    std::map<std::string, RoomPace> paces_;
    std::map<Exchange*, std::shared_ptr<Exchange>> running_;
    bool stopped_ = false;
};

}  // namespace pucklane::server
