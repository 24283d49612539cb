#include "WsSession.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/websocket.hpp>

#include "ServerState.h"
#include "net/Protocol.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using Clock = std::chrono::steady_clock;

namespace pucklane::server {

namespace {

constexpr auto kSocketIdleTimeout = std::chrono::seconds(60);
constexpr std::size_t kWsReadLimit = 64 * 1024;  // beyond: Beast closes; up to it: our error
constexpr std::size_t kMaxQueuedFrames = 1024;

// When the data a message came in last reached the socket, as the kernel
// tells it: counted in its clock's ticks, so a tick (10 ms at the coarsest)
// less, never more than was waited; `read` when it can't tell.
Clock::time_point arrivedAt(int fd, Clock::time_point read) {
#if defined(TCP_INFO)
    constexpr std::uint32_t kTickMs = 10;
    tcp_info info{};
    socklen_t n = sizeof info;
    if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &n) == 0 && n >= sizeof info &&
        info.tcpi_last_data_recv > kTickMs && info.tcpi_last_data_recv < 60000) {
        return read - std::chrono::milliseconds(info.tcpi_last_data_recv - kTickMs);
    }
#endif
    (void)fd;
    return read;
}

}  // namespace

WsSession::WsSession(ServerState& s, net::SocketStream&& stream, AddressSlot slot)
    : s_(s), ws_(std::move(stream)), slot_(std::move(slot)), hello_(s.ioc) {}

void WsSession::start(ServerState& s, net::SocketStream&& stream, AddressSlot slot,
                      http::request<http::string_body> req) {
    std::make_shared<WsSession>(s, std::move(stream), std::move(slot))->run(std::move(req));
}

void WsSession::measure(Clock::time_point since) {
    if (queue_.empty()) return;
    queue_.back().timed = true;
    queue_.back().since = since;
}

void WsSession::run(http::request<http::string_body> req) {
    auto self = shared_from_this();
    s_.live.insert(self);
    s_.stoppers[this] = [w = std::weak_ptr<WsSession>(self)] {
        if (auto p = w.lock()) p->stop();
    };
    ws_.next_layer().expiresNever();
    websocket::stream_base::timeout t{};
    t.handshake_timeout = std::chrono::seconds(s_.options.handshakeTimeout);
    t.idle_timeout = kSocketIdleTimeout;
    t.keep_alive_pings = true;
    ws_.set_option(t);
    ws_.read_message_max(kWsReadLimit);
    target_ = std::string(req.target());
    ws_.async_accept(req, [self](beast::error_code ec) {
        if (ec) return self->finish();
        self->ws_.text(true);
        self->started();
    });
}

void WsSession::deliver(const std::string& text) {
    if (closing_ || done_) return;
    if (queue_.size() >= kMaxQueuedFrames) {
        // A reader this slow resumes later from the stored events.
        closing_ = true;
        s_.metrics.refused("slow-reader");
        closeNow(websocket::close_code::policy_error);
        return;
    }
    queue_.push_back(Frame{text, false, {}});
    if (queue_.size() == 1) writeNext();
}

void WsSession::shut(int code) {
    if (closing_ || done_) return;
    closing_ = true;
    closeCode_ = code;
    if (queue_.empty()) closeNow(code);
}

void WsSession::stop() {
    if (done_) return;
    closing_ = true;
    queue_.clear();
    closeNow(websocket::close_code::going_away);
}

void WsSession::started() {
    auto self = shared_from_this();
    std::string name;
    bool watch = false;
    if (!playTarget(target_, name, watch)) {
        s_.referee.refuse(*this, "bad-room", "the path is /play/ and a room name", true);
    } else if (watch) {
        s_.referee.watch(*this, name);
    } else {
        roomName_ = name;
    }
    hello_.expires_after(std::chrono::seconds(s_.options.handshakeTimeout));
    hello_.async_wait([self](beast::error_code ec) {
        if (ec || self->seat >= 0 || self->watching || self->done_ || self->closing_) return;
        self->s_.referee.refuse(*self, "hello-first", "no hello in time", true);
    });
    read();
}

void WsSession::read() {
    auto self = shared_from_this();
    ws_.async_read(buffer_, [self](beast::error_code ec, std::size_t) {
        if (ec) return self->finish();
        self->handle();
        if (!self->done_) self->read();
    });
}

void WsSession::handle() {
    const Clock::time_point read = Clock::now();
    const Clock::time_point arrived = arrivedAt(ws_.next_layer().socket().native_handle(), read);
    std::string text = beast::buffers_to_string(buffer_.data());
    buffer_.consume(buffer_.size());
    if (closing_) return;
    Referee& referee = s_.referee;
    if (!ws_.got_text()) {
        referee.refuse(*this, "binary", "frames are text", true,
                       websocket::close_code::unknown_data);
        return;
    }
    if (text.size() > net::kMaxFrameBytes) {
        referee.refuse(*this, "too-big", "a message is at most 4096 bytes", true,
                       websocket::close_code::too_big);
        return;
    }
    // Counted by address and by seat, so that a new socket starts nothing afresh.
    const double now = steadySeconds(read);
    if (!s_.addressMessages.allow(address(), now)) {
        referee.refuse(*this, "rate",
                       "more than " + std::to_string(s_.options.addressMessageRate) +
                           " messages a second from your address",
                       true);
        return;
    }
    if (seat >= 0 && !s_.seatMessages.allow(room + ' ' + std::to_string(seat), now)) {
        referee.refuse(*this, "rate",
                       "more than " + std::to_string(s_.options.seatMessageRate) +
                           " messages a second from this seat",
                       true);
        return;
    }
    const net::ClientRead r = net::readClientMessage(text);
    if (!r.message) {
        referee.refuse(*this, r.error.code, r.error.message, true);
        return;
    }
    if (seat < 0 && !watching) {
        if (r.message->kind != net::ClientMessage::Kind::Hello || said_) {
            referee.refuse(*this, "hello-first", "the first message is hello", true);
            return;
        }
        said_ = true;
        referee.hello(*this, roomName_, *r.message);
        return;
    }
    referee.message(*this, *r.message, arrived);
}

void WsSession::writeNext() {
    auto self = shared_from_this();
    ws_.async_write(asio::buffer(queue_.front().text), [self](beast::error_code ec, std::size_t) {
        if (ec) return self->finish();
        if (!self->queue_.empty()) {
            const Frame& sent = self->queue_.front();
            if (sent.timed) {
                self->s_.metrics.relayed(
                    std::chrono::duration<double>(Clock::now() - sent.since).count());
            }
            self->queue_.pop_front();
        }
        if (!self->queue_.empty()) {
            self->writeNext();
        } else if (self->closing_ && !self->closeSent_) {
            self->closeNow(self->closeCode_);
        }
        // A resume's backlog goes on as the queue drains (after the write
        // above, so a delivery to an empty queue starts its own).
        if (self->backlogAfter >= 0 && !self->closing_ &&
            self->queue_.size() <= Referee::kBacklogFrames / 2) {
            self->s_.referee.sendBacklog(*self);
        }
    });
}

void WsSession::closeNow(int code) {
    if (closeSent_ || done_) return;
    closeSent_ = true;
    auto self = shared_from_this();
    if (!queue_.empty()) {
        // A write is in flight; closing now would interleave frames.
        ws_.next_layer().close();
        return;
    }
    ws_.async_close(websocket::close_reason(static_cast<websocket::close_code>(code)),
                    [self](beast::error_code) { self->ws_.next_layer().close(); });
}

void WsSession::finish() {
    if (done_) return;
    done_ = true;
    hello_.cancel();
    s_.referee.left(*this);
    ws_.next_layer().close();
    s_.stoppers.erase(this);
    // The handlers still queued hold their own references.
    s_.live.erase(shared_from_this());
}

}  // namespace pucklane::server
