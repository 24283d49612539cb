#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <string>

namespace pucklane::server {

struct ServerState;

// Takes the connections of a listening socket: counts each against its
// address's limit from its accept, and starts its HTTP session. Behind a
// proxy the address is the one its PROXY header gives.
class Listener {
  public:
    // Sockets at once on the --metrics-bind listener, from all addresses.
    static constexpr int kMetricsSockets = 16;

    explicit Listener(ServerState& s) : s_(s) {}
    // Binds and listens; false with `error` set.
    static bool open(boost::asio::ip::tcp::acceptor& acceptor, const std::string& host,
                     unsigned short port, int backlog, std::string& error);
    // An address as the listener writes a peer's (an IPv4 address mapped
    // into IPv6 written as IPv4); false when `text` is not one.
    static bool normalAddress(const std::string& text, std::string& out);
    // Accepts on `from` until it closes; `metricsOnly`: the listener that
    // serves /metrics alone.
    void accept(boost::asio::ip::tcp::acceptor& from, bool metricsOnly);

  private:
    void startSocket(boost::asio::ip::tcp::socket sock, bool metricsOnly);
    // With --proxy-protocol: reads the header, at most its bound and within
    // the handshake's time, then admits the socket as the client's.
    void readProxyHeader(boost::asio::ip::tcp::socket sock, const std::string& proxy);
    // Counts the socket against `address`'s limit and starts its session,
    // or refuses it past the limit.
    void admit(boost::asio::ip::tcp::socket sock, const std::string& address, bool metricsOnly);

    ServerState& s_;
};

}  // namespace pucklane::server
