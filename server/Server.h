#pragma once

#include <boost/asio/io_context.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pucklane::server {

// The match server: HTTP and WebSocket on one port (TLS when given a
// certificate), the page's files, /metrics, the replays API and the rooms.
// Everything runs on the thread that runs the io_context.
class Server {
  public:
    struct Options {
        std::string bind = "127.0.0.1";
        unsigned short port = 8080;
        std::string web;  // the page's folder; empty: none
        std::string db;
        std::string tlsCert;
        std::string tlsKey;
        // Sockets from one address, counted from their accept.
        int perAddressLimit = 64;
        std::int64_t roomCap = 100000;
        int backlog = 4096;
        int addressMessageRate = 60;  // WebSocket messages a second from one address
        int seatMessageRate = 20;     // and from one seat, on whatever sockets
        int roomsPerMinute = 10;      // rooms one address may make a minute
        int roomsPerAddress = 100;    // rooms one address made in the last 7 days
        int failedJoinsPerMinute = 20;
        int matchEvents = 750;   // events one match may run to
        int replaysPerDay = 50;  // replays shared from one address a day
        // "ADDR:PORT" for a listener that serves /metrics alone; empty: none.
        std::string metricsBind;
        // The TLS handshake, an HTTP request, the WebSocket upgrade and the
        // first hello must each come within this many seconds.
        int handshakeTimeout = 10;
        // Each connection starts with a PROXY protocol v2 header, from one
        // of `trustedProxies` (any other address is refused), and the
        // client's address it gives is the one the limits and logs see.
        bool proxyProtocol = false;
        std::vector<std::string> trustedProxies;
        // Past this the database's -wal is copied back and emptied.
        std::int64_t walLimitMb = 64;
        // Rooms untouched this long go; a match under way touches its room.
        int roomIdleDays = 30;
        int watchersPerRoom = 32;
        // Tests only: turn limits pass this many times faster.
        double testClockScale = 1.0;
        // Web Push to the page's players: on with a contact ("mailto:...")
        // for the push services.
        std::string pushContact;
        bool pushTestEndpoints = false;  // loopback endpoints too, for tests
        std::string pushCa;              // certificates trusted besides the system's
        int pushTimeout = 10;            // seconds for each step of a push
    };

    Server(boost::asio::io_context& ioc, Options options);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Opens the database and starts listening; false with `error` set.
    bool start(std::string& error);
    // Stops listening and closes every socket; the io_context then runs out.
    void stop();
    unsigned short port() const;
    unsigned short metricsPort() const;  // 0 without --metrics-bind
    bool tls() const;
    // --export: the room's match as a saved game file; false when none.
    bool exportRoom(const std::string& room, const std::string& file, std::string& error);

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace pucklane::server
