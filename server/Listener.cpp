#include "Listener.h"

#include <array>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <cerrno>
#include <functional>
#include <memory>

#include "HttpSession.h"
#include "ProxyHeader.h"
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

bool Listener::normalAddress(const std::string& text, std::string& out) {
    error_code ec;
    asio::ip::address a = asio::ip::make_address(text, ec);
    if (ec) return false;
    if (a.is_v6() && a.to_v6().is_v4_mapped()) {
        a = asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
    }
    out = a.to_string();
    return true;
}

void Listener::startSocket(tcp::socket sock, bool metricsOnly) {
    error_code ec;
    const tcp::endpoint peer = sock.remote_endpoint(ec);
    std::string address = "?";
    if (!ec) normalAddress(peer.address().to_string(), address);
    if (!s_.options.proxyProtocol || metricsOnly)
        return admit(std::move(sock), address, metricsOnly);
    if (s_.trustedProxies.count(address) == 0) {
        s_.metrics.refused("untrusted-proxy");
        s_.proxyLog.line(address + " refused (untrusted-proxy): not a --trusted-proxy");
        sock.close(ec);
        return;
    }
    readProxyHeader(std::move(sock), address);
}

void Listener::readProxyHeader(tcp::socket sock, const std::string& proxy) {
    struct Read {
        explicit Read(tcp::socket s) : sock(std::move(s)), timer(sock.get_executor()) {}
        tcp::socket sock;
        asio::steady_timer timer;
        std::array<char, ProxyHeader::kFixedBytes + ProxyHeader::kMaxBodyBytes> bytes{};
        std::size_t have = 0;
        std::function<void(std::size_t)> next;  // reads up to that many bytes in all
    };
    auto r = std::make_shared<Read>(std::move(sock));
    // Closed at the time limit or on stop; the read then ends with an error.
    const std::weak_ptr<Read> weak = r;
    const auto cut = [weak] {
        if (auto p = weak.lock()) {
            error_code ignored;
            p->sock.close(ignored);
        }
    };
    s_.stoppers[r.get()] = cut;
    r->timer.expires_after(std::chrono::seconds(s_.options.handshakeTimeout));
    r->timer.async_wait([cut](error_code ec) {
        if (!ec) cut();
    });
    r->next = [this, weak, proxy](std::size_t needed) {
        auto p = weak.lock();
        if (!p) return;
        asio::async_read(p->sock, asio::buffer(p->bytes.data() + p->have, needed - p->have),
                         [this, p, proxy](error_code ec, std::size_t n) {
                             p->have += n;
                             const ProxyHeader::Result h = ec ? ProxyHeader::Result{}
                                                              : ProxyHeader::parse(std::string_view(
                                                                    p->bytes.data(), p->have));
                             if (!ec && h.state == ProxyHeader::State::Incomplete)
                                 return p->next(h.needed);
                             s_.stoppers.erase(p.get());
                             p->timer.cancel();
                             p->next = nullptr;
                             if (s_.stopping) return;
                             if (ec || h.state == ProxyHeader::State::Invalid) {
                                 s_.metrics.refused("proxy-header");
                                 s_.proxyLog.line(proxy + " refused (proxy-header): " +
                                                  (ec ? "no whole header in time" : h.error));
                                 error_code ignored;
                                 p->sock.close(ignored);
                                 return;
                             }
                             admit(std::move(p->sock),
                                   h.state == ProxyHeader::State::Local ? proxy : h.address, false);
                         });
    };
    r->next(ProxyHeader::kFixedBytes);
}

void Listener::admit(tcp::socket sock, const std::string& address, bool metricsOnly) {
    error_code ec;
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
