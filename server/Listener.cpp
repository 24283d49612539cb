#include "Listener.h"

#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <cerrno>

#include "HttpSession.h"
#include "ServerState.h"

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

namespace pucklane::server {

namespace {

constexpr int kAcceptBatch = 64;
// Out of descriptors, the listener rests this long before it tries again.
constexpr auto kAcceptPause = std::chrono::milliseconds(100);
const std::string kMetricsKey = " metrics";  // no address has a space

}  // namespace

bool Listener::open(tcp::acceptor& acceptor, const std::string& host, unsigned short port,
                    int backlog, std::string& error) {
    error_code ec;
    const auto address = asio::ip::make_address(host, ec);
    if (ec) {
        error = "not an address: " + host;
        return false;
    }
    const tcp::endpoint ep(address, port);
    acceptor.open(ep.protocol(), ec);
    if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(ep, ec);
    if (!ec) acceptor.listen(backlog, ec);
    if (!ec) acceptor.non_blocking(true, ec);
    if (ec) {
        error = "cannot listen on " + host + ":" + std::to_string(port) + ": " + ec.message();
        return false;
    }
    return true;
}

void Listener::startSocket(tcp::socket sock, bool metricsOnly) {
    error_code ec;
    const tcp::endpoint peer = sock.remote_endpoint(ec);
    std::string address = ec ? std::string("?") : peer.address().to_string();
    // From its accept a socket counts, idle or not; past the limit it is
    // told so and closed at once, holding nothing.
    const std::string key = metricsOnly ? kMetricsKey : address;
    const int limit = metricsOnly ? kMetricsSockets : s_.options.perAddressLimit;
    auto count = s_.perAddress.find(key);
    if (count != s_.perAddress.end() && count->second >= limit) {
        s_.metrics.refused("per-address");
        s_.refusedLog.line(address + " refused (per-address): over " + std::to_string(limit) +
                           (metricsOnly ? " sockets on the metrics listener" : " sockets"));
        if (!s_.ssl || metricsOnly) {
            static const std::string refusal =
                "HTTP/1.1 429 Too Many Requests\r\nContent-Type: text/plain; charset=utf-8\r\n"
                "Content-Length: 39\r\nConnection: close\r\n\r\n"
                "too many connections from your address\n";
            sock.non_blocking(true, ec);
            sock.write_some(asio::buffer(refusal), ec);
        }
        sock.shutdown(tcp::socket::shutdown_send, ec);
        sock.close(ec);
        return;
    }
    // Relays are small frames that should leave now, not wait for the last ack.
    sock.set_option(tcp::no_delay(true), ec);
    AddressSlot slot(s_.perAddress, key);
    HttpSession::start(s_, ClientStream(std::move(sock), metricsOnly ? nullptr : s_.ssl.get()),
                       std::move(slot), metricsOnly);
}

void Listener::accept(tcp::acceptor& from, bool metricsOnly) {
    from.async_accept(
        asio::make_strand(s_.ioc), [this, &from, metricsOnly](error_code ec, tcp::socket sock) {
            if (s_.stopping) return;
            if (!ec) {
                startSocket(std::move(sock), metricsOnly);
                // The reactor hands the acceptor one connection a turn; under
                // load a turn is long, so take what else is queued now (bounded).
                for (int i = 0; i < kAcceptBatch; ++i) {
                    tcp::socket more(asio::make_strand(s_.ioc));
                    error_code e2;
                    from.accept(more, e2);
                    if (e2) break;
                    startSocket(std::move(more), metricsOnly);
                }
            } else if (ec == asio::error::no_descriptors || ec.value() == ENFILE ||
                       ec == asio::error::no_buffer_space || ec == asio::error::no_memory) {
                // The connection waits in the backlog, so trying again at once
                // would only spin: rest, and let sockets close meanwhile.
                s_.descriptorsLog.line("accept: " + ec.message() + "; pausing");
                auto pause = std::make_shared<asio::steady_timer>(s_.ioc, kAcceptPause);
                pause->async_wait([this, &from, metricsOnly, pause](error_code) {
                    if (!s_.stopping) accept(from, metricsOnly);
                });
                return;
            }
            accept(from, metricsOnly);
        });
}

}  // namespace pucklane::server
