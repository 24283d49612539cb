#include "Server.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/json.hpp>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <deque>
#include <map>
#include <set>

#include "Metrics.h"
#include "RateTable.h"
#include "Referee.h"
#include "Replays.h"
#include "RoomStore.h"
#include "StaticFiles.h"
#include "net/Protocol.h"
#include "record/GameInfo.h"
#include "record/SavedGameFile.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace json = boost::json;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace pucklane::server {

namespace {

constexpr auto kHttpIdleTimeout = std::chrono::seconds(15);
constexpr auto kSocketIdleTimeout = std::chrono::seconds(60);
constexpr std::size_t kHeaderLimit = 8 * 1024;
constexpr std::size_t kWsReadLimit = 64 * 1024;  // beyond: Beast closes; up to it: our error
constexpr std::size_t kMaxQueuedFrames = 1024;
constexpr int kApiRequestsPerSecond = 20;
constexpr int kAcceptBatch = 64;
constexpr std::int64_t kReplayKeptDays = 90;  // since shared or last opened
constexpr double kSecondsADay = 24 * 3600;
// Out of descriptors, the listener rests this long before it tries again.
constexpr auto kAcceptPause = std::chrono::milliseconds(100);
// Sockets at once on the --metrics-bind listener, from all addresses.
constexpr int kMetricsSockets = 16;
const std::string kMetricsKey = " metrics";  // no address has a space

// "/play/ROOM" takes a seat, "/play/ROOM?watch=1" watches; false for any
// other path.
bool playTarget(std::string_view target, std::string& room, bool& watch) {
    const std::string_view prefix = "/play/";
    if (target.substr(0, prefix.size()) != prefix) return false;
    target.remove_prefix(prefix.size());
    const std::size_t q = target.find('?');
    watch = q != std::string_view::npos;
    if (watch && target.substr(q) != "?watch=1") return false;
    room = std::string(target.substr(0, q));
    return net::isRoomName(room);
}

double steadySeconds(Clock::time_point t = Clock::now()) {
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}

// A log line that may come in floods: at most one a second, saying how
// many it stood for.
class ThrottledLog {
  public:
    void line(const std::string& text) {
        const double now = steadySeconds();
        ++count_;
        if (now - last_ < 1.0) return;
        logLine(count_ > 1 ? text + " (" + std::to_string(count_) + " times in the last second)"
                           : text);
        last_ = now;
        count_ = 0;
    }

  private:
    double last_ = -1e9;
    long count_ = 0;
};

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

struct Server::Impl {
    Impl(asio::io_context& io, Options o)
        : ioc(io),
          options(std::move(o)),
          acceptor(io),
          metricsAcceptor(io),
          files(options.web),
          referee(store, metrics,
                  Referee::Limits{options.roomCap, options.roomsPerMinute, options.roomsPerAddress,
                                  options.failedJoinsPerMinute, options.matchEvents,
                                  options.watchersPerRoom, options.testClockScale}),
          sweep(io),
          turns(io),
          addressMessages(options.addressMessageRate, options.addressMessageRate),
          seatMessages(options.seatMessageRate, options.seatMessageRate),
          apiRate(kApiRequestsPerSecond, kApiRequestsPerSecond),
          replaysShared(options.replaysPerDay, options.replaysPerDay / kSecondsADay) {}

    asio::io_context& ioc;
    Options options;
    tcp::acceptor acceptor;
    tcp::acceptor metricsAcceptor;
    std::unique_ptr<asio::ssl::context> ssl;
    RoomStore store;
    Metrics metrics;
    StaticFiles files;
    Referee referee;
    asio::steady_timer sweep;
    // Due at the referee's next turn clock (wall time: deadlines are dates).
    asio::system_timer turns;
    std::int64_t turnsAt = 0;  // when `turns` is set for; 0: not set
    std::map<std::string, int> perAddress;
    RateTable addressMessages;
    RateTable seatMessages;
    RateTable apiRate;
    RateTable replaysShared;
    ThrottledLog refusedLog;
    ThrottledLog descriptorsLog;
    // Every live session, to close them on stop.
    std::set<std::shared_ptr<void>> live;
    std::map<void*, std::function<void()>> stoppers;
    bool stopping = false;

    void accept(tcp::acceptor& from, bool metricsOnly);
    void startSocket(tcp::socket sock, bool metricsOnly);
    void sweepIdle();
    void startTurns();
    void armTurns();
    template <class Stream>
    void startHttp(Stream stream, std::string address, bool metricsOnly);
};

namespace {

// One address's share of the per-address limit, held by its session.
class AddressSlot {
  public:
    AddressSlot(Server::Impl& s, std::string address) : s_(&s), address_(std::move(address)) {
        ++s_->perAddress[address_];
    }
    AddressSlot(AddressSlot&& o) noexcept : s_(o.s_), address_(std::move(o.address_)) {
        o.s_ = nullptr;
    }
    AddressSlot& operator=(AddressSlot&&) = delete;
    ~AddressSlot() {
        if (s_ == nullptr) return;
        auto it = s_->perAddress.find(address_);
        if (it != s_->perAddress.end() && --it->second <= 0) s_->perAddress.erase(it);
    }
    const std::string& address() const { return address_; }

  private:
    Server::Impl* s_;
    std::string address_;
};

template <class Stream>
tcp::socket::lowest_layer_type& socketOf(Stream& s) {
    return beast::get_lowest_layer(s).socket();
}

template <class Stream>
class WsSession final : public Peer, public std::enable_shared_from_this<WsSession<Stream>> {
  public:
    WsSession(Server::Impl& s, Stream&& stream, AddressSlot slot)
        : s_(s), ws_(std::move(stream)), slot_(std::move(slot)), hello_(s.ioc) {}

    const std::string& address() const override { return slot_.address(); }
    std::size_t queued() const override { return queue_.size(); }

    void measure(Clock::time_point since) override {
        if (queue_.empty()) return;
        queue_.back().timed = true;
        queue_.back().since = since;
    }

    void run(http::request<http::string_body> req) {
        auto self = this->shared_from_this();
        s_.live.insert(self);
        s_.stoppers[this] = [w = std::weak_ptr<WsSession>(self)] {
            if (auto p = w.lock()) p->stop();
        };
        beast::get_lowest_layer(ws_).expires_never();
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

    void deliver(const std::string& text) override {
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

    void shut(int code) override {
        if (closing_ || done_) return;
        closing_ = true;
        closeCode_ = code;
        if (queue_.empty()) closeNow(code);
    }

    void stop() {
        if (done_) return;
        closing_ = true;
        queue_.clear();
        closeNow(websocket::close_code::going_away);
    }

  private:
    void started() {
        auto self = this->shared_from_this();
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

    void read() {
        auto self = this->shared_from_this();
        ws_.async_read(buffer_, [self](beast::error_code ec, std::size_t) {
            if (ec) return self->finish();
            self->handle();
            if (!self->done_) self->read();
        });
    }

    void handle() {
        const Clock::time_point read = Clock::now();
        const Clock::time_point arrived = arrivedAt(socketOf(ws_).native_handle(), read);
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

    void writeNext() {
        auto self = this->shared_from_this();
        ws_.async_write(
            asio::buffer(queue_.front().text), [self](beast::error_code ec, std::size_t) {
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
                // A resume's backlog goes on as the queue drains (after the
                // write above, so a delivery to an empty queue starts its own).
                if (self->backlogAfter >= 0 && !self->closing_ &&
                    self->queue_.size() <= Referee::kBacklogFrames / 2) {
                    self->s_.referee.sendBacklog(*self);
                }
            });
    }

    void closeNow(int code) {
        if (closeSent_ || done_) return;
        closeSent_ = true;
        auto self = this->shared_from_this();
        if (!queue_.empty()) {
            // A write is in flight; closing now would interleave frames.
            beast::error_code ignored;
            socketOf(ws_).close(ignored);
            return;
        }
        ws_.async_close(websocket::close_reason(static_cast<websocket::close_code>(code)),
                        [self](beast::error_code) {
                            beast::error_code ignored;
                            socketOf(self->ws_).close(ignored);
                        });
    }

    void finish() {
        if (done_) return;
        done_ = true;
        hello_.cancel();
        s_.referee.left(*this);
        beast::error_code ignored;
        socketOf(ws_).close(ignored);
        s_.stoppers.erase(this);
        // The handlers still queued hold their own references.
        s_.live.erase(this->shared_from_this());
    }

    struct Frame {
        std::string text;
        bool timed = false;  // a relay, measured when written
        Clock::time_point since;
    };

    Server::Impl& s_;
    websocket::stream<Stream> ws_;
    AddressSlot slot_;
    asio::steady_timer hello_;
    beast::flat_buffer buffer_;
    std::deque<Frame> queue_;
    std::string target_;
    std::string roomName_;
    int closeCode_ = 1000;
    bool said_ = false;
    bool closing_ = false;
    bool closeSent_ = false;
    bool done_ = false;
};

template <class Stream>
class HttpSession final : public std::enable_shared_from_this<HttpSession<Stream>> {
  public:
    HttpSession(Server::Impl& s, Stream&& stream, AddressSlot slot, bool metricsOnly)
        : s_(s), stream_(std::move(stream)), slot_(std::move(slot)), metricsOnly_(metricsOnly) {}

    void run() {
        auto self = this->shared_from_this();
        s_.live.insert(self);
        s_.stoppers[this] = [w = std::weak_ptr<HttpSession>(self)] {
            if (auto p = w.lock()) p->stop();
        };
        const std::chrono::seconds timeout(s_.options.handshakeTimeout);
        beast::get_lowest_layer(stream_).expires_after(timeout);
        if constexpr (std::is_same_v<Stream, beast::ssl_stream<beast::tcp_stream>>) {
            stream_.async_handshake(asio::ssl::stream_base::server,
                                    [self, timeout](beast::error_code ec) {
                                        if (ec) return self->finish();
                                        self->read(timeout);
                                    });
        } else {
            read(timeout);
        }
    }

    void stop() {
        beast::error_code ignored;
        socketOf(stream_).close(ignored);
    }

  private:
    void read(std::chrono::seconds timeout) {
        auto self = this->shared_from_this();
        parser_.emplace();
        parser_->header_limit(kHeaderLimit);
        parser_->body_limit(kMaxReplayBytes);
        // The whole request, headers and body, within the time limit: a
        // client that trickles bytes (slowloris) is cut off.
        beast::get_lowest_layer(stream_).expires_after(timeout);
        http::async_read(stream_, buffer_, *parser_, [self](beast::error_code ec, std::size_t) {
            if (ec == http::error::body_limit) {
                self->s_.metrics.refused("too-big");
                return self->sendSimple(http::status::payload_too_large,
                                        "{\"error\":\"a replay is at most 64 KiB\"}", false);
            }
            if (ec) {
                if (ec == beast::error::timeout) self->s_.metrics.refused("http-timeout");
                return self->finish();
            }
            self->handle(self->parser_->release());
        });
    }

    void handle(http::request<http::string_body> req) {
        const std::string target(req.target());
        keepAlive_ = req.keep_alive();
        const auto method = req.method();
        if (target == "/metrics" && method == http::verb::get) {
            s_.metrics.walBytes = s_.store.walBytes();
            return sendSimple(http::status::ok, s_.metrics.text(), keepAlive_,
                              "text/plain; version=0.0.4");
        }
        // Only a room's path upgrades; any other answers as a file would.
        const std::string prefix = "/play/";
        std::string room;
        bool watch = false;
        const bool play = !metricsOnly_ && playTarget(target, room, watch);
        if (metricsOnly_ || (target.rfind(prefix, 0) == 0 && !play)) {
            return sendSimple(http::status::not_found, "not found\n", keepAlive_);
        }
        if (play && !websocket::is_upgrade(req)) {
            return sendSimple(http::status::upgrade_required, "a room is played on a WebSocket\n",
                              keepAlive_);
        }
        if (websocket::is_upgrade(req)) {
            if (!play) return sendSimple(http::status::not_found, "not found\n", false);
            beast::get_lowest_layer(stream_).expires_never();
            auto ws = std::make_shared<WsSession<Stream>>(s_, std::move(stream_), std::move(slot_));
            finish();
            ws->run(std::move(req));
            return;
        }
        if (target.rfind("/api/replays", 0) == 0) {
            return replays(req);
        }
        if (method != http::verb::get && method != http::verb::head) {
            return sendSimple(http::status::method_not_allowed, "method not allowed\n", keepAlive_);
        }
        const StaticFiles::Answer a =
            s_.files.lookup(target, std::string(req[http::field::accept_encoding]),
                            std::string(req[http::field::if_none_match]));
        if (a.status == 404) {
            return sendSimple(http::status::not_found, "not found\n", keepAlive_);
        }
        if (a.status == 304) {
            auto res = std::make_shared<http::response<http::empty_body>>(
                http::status::not_modified, req.version());
            commonHeaders(*res, a);
            res->keep_alive(keepAlive_);
            return write(res);
        }
        beast::error_code ec;
        http::file_body::value_type body;
        body.open(a.path.c_str(), beast::file_mode::scan, ec);
        if (ec) {
            return sendSimple(http::status::not_found, "not found\n", keepAlive_);
        }
        const bool head = method == http::verb::head;
        auto res = std::make_shared<http::response<http::file_body>>(
            std::piecewise_construct, std::make_tuple(std::move(body)),
            std::make_tuple(http::status::ok, req.version()));
        res->set(http::field::content_type, a.contentType);
        if (!a.encoding.empty()) res->set(http::field::content_encoding, a.encoding);
        commonHeaders(*res, a);
        res->keep_alive(keepAlive_);
        res->prepare_payload();
        if (head) {
            auto h =
                std::make_shared<http::response<http::empty_body>>(http::status::ok, req.version());
            h->base() = res->base();
            h->set(http::field::content_length, std::to_string(a.size));
            return write(h);
        }
        write(res);
    }

    template <class Res>
    void commonHeaders(Res& res, const StaticFiles::Answer& a) {
        res.set(http::field::etag, a.etag);
        res.set(http::field::cache_control, "no-cache");
        res.set("X-Content-Type-Options", "nosniff");
        if (a.vary) res.set(http::field::vary, "Accept-Encoding");
    }

    void replays(const http::request<http::string_body>& req) {
        const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
        const double steady = steadySeconds();
        if (!s_.apiRate.allow(slot_.address(), steady)) {
            s_.metrics.refused("rate");
            return sendSimple(http::status::too_many_requests,
                              "{\"error\":\"more than 20 requests in a second\"}", keepAlive_,
                              "application/json");
        }
        const std::string target(req.target());
        if (target == "/api/replays" && req.method() == http::verb::post) {
            if (!s_.replaysShared.available(slot_.address(), steady)) {
                s_.metrics.refused("replays-per-day");
                return sendSimple(http::status::too_many_requests,
                                  json::serialize(json::object{
                                      {"error", "your address shared " +
                                                    std::to_string(s_.options.replaysPerDay) +
                                                    " replays today"}}),
                                  keepAlive_, "application/json");
            }
            // What is kept is the log as it played, written anew: nothing
            // else the body carried.
            std::string body;
            const std::string why = checkReplay(req.body(), &body);
            if (!why.empty()) {
                s_.metrics.refused("bad-replay");
                return sendSimple(http::status::bad_request,
                                  json::serialize(json::object{{"error", why}}), keepAlive_,
                                  "application/json");
            }
            // No more of them than of rooms: the disk they take is bounded alike.
            if (s_.store.replayCount() >= s_.options.roomCap) {
                s_.metrics.refused("replay-cap");
                return sendSimple(http::status::service_unavailable,
                                  "{\"error\":\"the server holds all the replays it can\"}",
                                  keepAlive_, "application/json");
            }
            for (int attempt = 0; attempt < 4; ++attempt) {
                const std::string id = net::newRoomName();
                if (s_.store.putReplay(id, body, now)) {
                    s_.replaysShared.allow(slot_.address(), steady);
                    return sendSimple(http::status::created,
                                      json::serialize(json::object{{"id", id}}), keepAlive_,
                                      "application/json");
                }
            }
            return sendSimple(http::status::service_unavailable,
                              "{\"error\":\"could not store the replay\"}", keepAlive_,
                              "application/json");
        }
        const std::string prefix = "/api/replays/";
        if (target.rfind(prefix, 0) == 0 && req.method() == http::verb::get) {
            const std::string id = target.substr(prefix.size());
            if (net::isRoomName(id)) {
                if (auto body = s_.store.getReplay(id, now)) {
                    return sendSimple(http::status::ok, *body, keepAlive_, "application/json");
                }
            }
            return sendSimple(http::status::not_found, "{\"error\":\"no such replay\"}", keepAlive_,
                              "application/json");
        }
        sendSimple(http::status::method_not_allowed, "{\"error\":\"method not allowed\"}",
                   keepAlive_, "application/json");
    }

    void sendSimple(http::status status, std::string body, bool keepAlive,
                    const char* type = "text/plain; charset=utf-8") {
        auto res = std::make_shared<http::response<http::string_body>>(status, 11);
        res->set(http::field::content_type, type);
        res->set(http::field::cache_control, "no-cache");
        res->set("X-Content-Type-Options", "nosniff");
        res->body() = std::move(body);
        res->keep_alive(keepAlive);
        res->prepare_payload();
        keepAlive_ = keepAlive;
        write(res);
    }

    template <class Res>
    void write(std::shared_ptr<Res> res) {
        auto self = this->shared_from_this();
        beast::get_lowest_layer(stream_).expires_after(kHttpIdleTimeout);
        http::async_write(stream_, *res, [self, res](beast::error_code ec, std::size_t) {
            if (ec || !self->keepAlive_) {
                beast::error_code ignored;
                socketOf(self->stream_).shutdown(tcp::socket::shutdown_send, ignored);
                return self->finish();
            }
            self->read(kHttpIdleTimeout);
        });
    }

    void finish() {
        if (done_) return;
        done_ = true;
        s_.stoppers.erase(this);
        s_.live.erase(this->shared_from_this());
    }

    Server::Impl& s_;
    Stream stream_;
    AddressSlot slot_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    bool metricsOnly_;
    bool keepAlive_ = false;
    bool done_ = false;
};

}  // namespace

template <class Stream>
void Server::Impl::startHttp(Stream stream, std::string address, bool metricsOnly) {
    AddressSlot slot(*this, std::move(address));
    std::make_shared<HttpSession<Stream>>(*this, std::move(stream), std::move(slot), metricsOnly)
        ->run();
}

void Server::Impl::startSocket(tcp::socket sock, bool metricsOnly) {
    beast::error_code ec;
    const tcp::endpoint peer = sock.remote_endpoint(ec);
    std::string address = ec ? std::string("?") : peer.address().to_string();
    // From its accept a socket counts, idle or not; past the limit it is
    // told so and closed at once, holding nothing.
    const std::string key = metricsOnly ? kMetricsKey : address;
    const int limit = metricsOnly ? kMetricsSockets : options.perAddressLimit;
    auto count = perAddress.find(key);
    if (count != perAddress.end() && count->second >= limit) {
        metrics.refused("per-address");
        refusedLog.line(address + " refused (per-address): over " + std::to_string(limit) +
                        (metricsOnly ? " sockets on the metrics listener" : " sockets"));
        if (!ssl || metricsOnly) {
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
    if (ssl && !metricsOnly) {
        startHttp(beast::ssl_stream<beast::tcp_stream>(std::move(sock), *ssl), key, false);
    } else {
        startHttp(beast::tcp_stream(std::move(sock)), key, metricsOnly);
    }
}

void Server::Impl::accept(tcp::acceptor& from, bool metricsOnly) {
    from.async_accept(
        asio::make_strand(ioc), [this, &from, metricsOnly](beast::error_code ec, tcp::socket sock) {
            if (stopping) return;
            if (!ec) {
                startSocket(std::move(sock), metricsOnly);
                // The reactor hands the acceptor one connection a turn; under
                // load a turn is long, so take what else is queued now (bounded).
                for (int i = 0; i < kAcceptBatch; ++i) {
                    tcp::socket more(asio::make_strand(ioc));
                    beast::error_code e2;
                    from.accept(more, e2);
                    if (e2) break;
                    startSocket(std::move(more), metricsOnly);
                }
            } else if (ec == asio::error::no_descriptors || ec.value() == ENFILE ||
                       ec == asio::error::no_buffer_space || ec == asio::error::no_memory) {
                // The connection waits in the backlog, so trying again at once
                // would only spin: rest, and let sockets close meanwhile.
                descriptorsLog.line("accept: " + ec.message() + "; pausing");
                auto pause = std::make_shared<asio::steady_timer>(ioc, kAcceptPause);
                pause->async_wait([this, &from, metricsOnly, pause](beast::error_code) {
                    if (!stopping) accept(from, metricsOnly);
                });
                return;
            }
            accept(from, metricsOnly);
        });
}

void Server::Impl::sweepIdle() {
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    // Rooms idle for --room-idle-days go; without an end, replays shared once and
    // never opened again would fill the cap for good, and every new share
    // would be refused. Both on the store's thread, not this one.
    store.sweepLater(now - std::int64_t{options.roomIdleDays} * 24 * 3600,
                     now - kReplayKeptDays * 24 * 3600);
    referee.pruneCreators(now);
    sweep.expires_after(std::chrono::hours(1));
    sweep.async_wait([this](beast::error_code ec) {
        if (!ec && !stopping) sweepIdle();
    });
}

void Server::Impl::startTurns() {
    referee.onDueChanged([this] { armTurns(); });
    referee.onReminder([](const std::string& room, int seat, std::int64_t msLeft) {
        logLine("room " + room + ": " + (seat == 1 ? "Red" : "Blue") + " has " +
                std::to_string(msLeft / 60000) + " minutes left to throw");
    });
    referee.startClocks();
    // Turns that ran out while the server was down are decided now.
    referee.tick(std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count());
    armTurns();
}

void Server::Impl::armTurns() {
    const std::int64_t due = referee.nextDue();
    if (stopping || due == turnsAt) return;
    turnsAt = due;
    if (due == 0) {
        turns.cancel();
        return;
    }
    turns.expires_at(std::chrono::system_clock::time_point(std::chrono::milliseconds(due)));
    turns.async_wait([this](beast::error_code ec) {
        if (ec || stopping) return;
        turnsAt = 0;
        referee.tick(std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count());
        armTurns();
    });
}

namespace {

bool listen(tcp::acceptor& acceptor, const std::string& host, unsigned short port, int backlog,
            std::string& error) {
    beast::error_code ec;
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

// "127.0.0.1:9100" or "[::1]:9100".
bool splitHostPort(const std::string& text, std::string& host, unsigned short& port) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon + 1 >= text.size()) return false;
    host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    long n = 0;
    for (std::size_t i = colon + 1; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9' || n > 65535) return false;
        n = n * 10 + (text[i] - '0');
    }
    if (n > 65535 || host.empty()) return false;
    port = static_cast<unsigned short>(n);
    return true;
}

}  // namespace

Server::Server(asio::io_context& ioc, Options options)
    : impl_(std::make_unique<Impl>(ioc, std::move(options))) {}

Server::~Server() = default;

bool Server::start(std::string& error) {
    Impl& s = *impl_;
    RoomStore::Options store;
    store.walLimitBytes = s.options.walLimitMb << 20;
    if (!s.store.open(s.options.db, error, store)) {
        error = "cannot open the database " + s.options.db + ": " + error;
        return false;
    }
    // Messages that arrive together are written in one transaction.
    s.referee.deferWrites(
        [&s](std::function<void()> write) { asio::post(s.ioc, std::move(write)); });
    if (!s.options.tlsCert.empty()) {
        s.ssl = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
        beast::error_code ec;
        s.ssl->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                           asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                           asio::ssl::context::no_tlsv1_1);
        s.ssl->use_certificate_chain_file(s.options.tlsCert, ec);
        if (!ec) s.ssl->use_private_key_file(s.options.tlsKey, asio::ssl::context::pem, ec);
        if (ec) {
            error = "cannot use the certificate: " + ec.message();
            return false;
        }
    }
    if (!listen(s.acceptor, s.options.bind, s.options.port, s.options.backlog, error)) {
        return false;
    }
    if (!s.options.metricsBind.empty()) {
        std::string host;
        unsigned short port = 0;
        if (!splitHostPort(s.options.metricsBind, host, port)) {
            error = "--metrics-bind takes ADDR:PORT, not " + s.options.metricsBind;
            return false;
        }
        if (!listen(s.metricsAcceptor, host, port, kMetricsSockets, error)) return false;
        s.accept(s.metricsAcceptor, true);
    }
    s.accept(s.acceptor, false);
    s.sweepIdle();
    s.startTurns();
    return true;
}

void Server::stop() {
    Impl& s = *impl_;
    if (s.stopping) return;
    s.stopping = true;
    beast::error_code ignored;
    s.acceptor.close(ignored);
    s.metricsAcceptor.close(ignored);
    s.sweep.cancel();
    s.turns.cancel();
    // Each stopper may end its session, which erases itself from the map.
    std::vector<std::function<void()>> stoppers;
    for (auto& [p, f] : s.stoppers) stoppers.push_back(f);
    for (auto& f : stoppers) f();
}

unsigned short Server::port() const {
    beast::error_code ec;
    return impl_->acceptor.local_endpoint(ec).port();
}

unsigned short Server::metricsPort() const {
    beast::error_code ec;
    return impl_->metricsAcceptor.is_open() ? impl_->metricsAcceptor.local_endpoint(ec).port() : 0;
}

bool Server::tls() const {
    return impl_->ssl != nullptr;
}

bool Server::exportRoom(const std::string& room, const std::string& file, std::string& error) {
    Impl& s = *impl_;
    RoomStore::Options store;
    store.serve = false;  // a reader beside a running server
    if (!s.store.open(s.options.db, error, store)) return false;
    std::unique_ptr<GameInfo> gi = s.referee.exportRoom(room);
    if (!gi) {
        error = "no room " + room;
        return false;
    }
    return SavedGameFile(file).write(*gi, &error);
}

}  // namespace pucklane::server
