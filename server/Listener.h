#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <string>

namespace pucklane::server {

struct ServerState;

// Takes the connections of a listening socket: counts each against its
// address's limit from its accept, and starts its HTTP session.
class Listener {
  public:
    // Sockets at once on the --metrics-bind listener, from all addresses.
    static constexpr int kMetricsSockets = 16;

    explicit Listener(ServerState& s) : s_(s) {}
    // Binds and listens; false with `error` set.
    static bool open(boost::asio::ip::tcp::acceptor& acceptor, const std::string& host,
                     unsigned short port, int backlog, std::string& error);
    // Accepts on `from` until it closes; `metricsOnly`: the listener that
    // serves /metrics alone.
    void accept(boost::asio::ip::tcp::acceptor& from, bool metricsOnly);

  private:
    void startSocket(boost::asio::ip::tcp::socket sock, bool metricsOnly);

    ServerState& s_;
};

}  // namespace pucklane::server
