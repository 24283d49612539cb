#include "BeastTransport.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <deque>

#include "SocketStream.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace pucklane::net {

namespace {

// One deadline for the TCP connect and the TLS handshake together; resolving the name comes before
// it starts.
constexpr auto kConnectTimeout = std::chrono::seconds(10);
// In bytes: 1,048,576. A longer message ends the connection through a failed read.
constexpr std::size_t kMaxIncoming = 1 << 20;
// Counts the message being written as well: with 256 in the queue, the next is dropped.
constexpr std::size_t kMaxQueued = 256;

struct Url {
    bool tls = false;
    std::string host;
    std::string port;
    std::string target;
};

// After the scheme, "a:81/b" gives host "a", port "81" and target "/b"; "a" alone gives target "/"
// and the scheme's port, 80 or 443. The port's text is not checked here.
bool parseUrl(const std::string& url, Url& out) {
    std::string rest;
    if (url.rfind("ws://", 0) == 0) {
        rest = url.substr(5);
    } else if (url.rfind("wss://", 0) == 0) {
        out.tls = true;
        rest = url.substr(6);
    } else {
        return false;
    }
    const std::size_t slash = rest.find('/');
    std::string hostPort = rest.substr(0, slash);
    out.target = slash == std::string::npos ? "/" : rest.substr(slash);
    const std::size_t colon = hostPort.rfind(':');
    if (colon != std::string::npos && hostPort.find(']') == std::string::npos) {
        out.host = hostPort.substr(0, colon);
        out.port = hostPort.substr(colon + 1);
    } else {
        out.host = hostPort;
        out.port = out.tls ? "443" : "80";
    }
    return !out.host.empty() && !out.port.empty();
}

}  // namespace

// Hides whether TLS is used, so that one pointer can hold either kind of Socket.
struct BeastTransport::Connection {
    virtual ~Connection() = default;
    virtual void start() = 0;
    virtual void write(const std::string& text) = 0;
    virtual void stop() = 0;
};

namespace {

class Socket final : public BeastTransport::Connection,
                     public std::enable_shared_from_this<Socket> {
  public:
    Socket(asio::io_context& ioc, asio::ssl::context* ssl, Url url, Transport::Handler& handler)
        : resolver_(ioc),
          ws_(SocketStream(tcp::socket(ioc), ssl)),
          url_(std::move(url)),
          handler_(&handler) {}

    void start() override {
        auto self = shared_from_this();
        resolver_.async_resolve(url_.host, url_.port,
                                [self](beast::error_code ec, tcp::resolver::results_type r) {
                                    if (ec) return self->fail("resolve: " + ec.message());
                                    self->connect(r);
                                });
    }

    void write(const std::string& text) override {
        // Dropped without notice: the caller is not told.
        if (!open_ || queue_.size() >= kMaxQueued) return;
        queue_.push_back(text);
        // A size of 1 means no write was under way. Otherwise the running write's handler goes on
        // to this message, as a websocket stream takes one write at a time.
        if (queue_.size() == 1) writeNext();
    }

    void stop() override {
        handler_ = nullptr;
        resolver_.cancel();
        ws_.next_layer().close();
    }

  private:
    void connect(const tcp::resolver::results_type& r) {
        auto self = shared_from_this();
        SocketStream& stream = ws_.next_layer();
        stream.expiresAfter(kConnectTimeout);
        stream.connect(r, [self](beast::error_code ec) {
            if (ec) return self->fail("connect: " + ec.message());
            SocketStream& s = self->ws_.next_layer();
            // A frame goes out when it is written, not after the last one's ack.
            beast::error_code ignored;
            s.socket().set_option(tcp::no_delay(true), ignored);
            s.handshake(beast::role_type::client, self->url_.host, [self](beast::error_code e) {
                if (e) return self->fail("tls: " + e.message());
                self->handshake();
            });
        });
    }

    void handshake() {
        auto self = shared_from_this();
        ws_.next_layer().expiresNever();
        ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
        ws_.read_message_max(kMaxIncoming);
        ws_.async_handshake(url_.host, url_.target, [self](beast::error_code ec) {
            if (ec) return self->fail("handshake: " + ec.message());
            self->ws_.text(true);
            self->open_ = true;
            if (self->handler_) self->handler_->opened();
            self->read();
        });
    }

    void read() {
        auto self = shared_from_this();
        ws_.async_read(buffer_, [self](beast::error_code ec, std::size_t) {
            if (ec) return self->fail(ec.message());
            std::string text = beast::buffers_to_string(self->buffer_.data());
            self->buffer_.consume(self->buffer_.size());
            if (self->handler_) self->handler_->received(text);
            if (self->handler_) self->read();
        });
    }

    void writeNext() {
        auto self = shared_from_this();
        ws_.async_write(asio::buffer(queue_.front()), [self](beast::error_code ec, std::size_t) {
            if (ec) return self->fail(ec.message());
            self->queue_.pop_front();
            if (!self->queue_.empty()) self->writeNext();
        });
    }

    void fail(const std::string& why) {
        open_ = false;
        queue_.clear();
        if (Transport::Handler* h = handler_) {
            // Cleared before the call, so closed() comes at most once even if a read and a write
            // both fail.
            handler_ = nullptr;
            h->closed(why);
        }
    }

    tcp::resolver resolver_;
    websocket::stream<SocketStream> ws_;
    Url url_;
    Transport::Handler* handler_;
    beast::flat_buffer buffer_;
    std::deque<std::string> queue_;
    bool open_ = false;
};

}  // namespace

BeastTransport::BeastTransport(asio::io_context& ioc, bool insecure)
    : ioc_(ioc), insecure_(insecure) {}

BeastTransport::~BeastTransport() {
    close();
}

void BeastTransport::open(const std::string& url, Handler& handler) {
    close();
    Url u;
    if (!parseUrl(url, u)) {
        // Reported from the loop, as every other callback.
        asio::post(ioc_,
                   [&handler, url] { handler.closed("not a ws:// or wss:// address: " + url); });
        return;
    }
    if (u.tls) {
        if (!ssl_) {
            ssl_ = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_client);
            ssl_->set_default_verify_paths();
            ssl_->set_verify_mode(insecure_ ? asio::ssl::verify_none : asio::ssl::verify_peer);
        }
    }
    auto s = std::make_shared<Socket>(ioc_, u.tls ? ssl_.get() : nullptr, u, handler);
    conn_ = s;
    s->start();
}

void BeastTransport::send(const std::string& text) {
    if (conn_) conn_->write(text);
}

void BeastTransport::close() {
    if (conn_) {
        conn_->stop();
        conn_.reset();
    }
}

}  // namespace pucklane::net
