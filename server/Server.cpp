#include "Server.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/json.hpp>
#include <chrono>
#include <ctime>
#include <deque>
#include <map>
#include <set>

#include "Metrics.h"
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
constexpr int kMessagesPerSecond = 20;
constexpr int kApiRequestsPerSecond = 20;
constexpr std::size_t kRateTableMax = 100000;
constexpr int kAcceptBatch = 64;
constexpr std::int64_t kReplayKeptDays = 90;  // since shared or last opened

// Requests in the current second from one address, for the replays API.
struct RateWindow {
    std::int64_t second = 0;
    int count = 0;
    bool allow(std::int64_t now, int limit) {
        if (now != second) {
            second = now;
            count = 0;
        }
        return ++count <= limit;
    }
};

}  // namespace

struct Server::Impl {
    Impl(asio::io_context& io, Options o)
        : ioc(io),
          options(std::move(o)),
          acceptor(io),
          files(options.web),
          referee(store, metrics, options.roomCap),
          sweep(io) {}

    asio::io_context& ioc;
    Options options;
    tcp::acceptor acceptor;
    std::unique_ptr<asio::ssl::context> ssl;
    RoomStore store;
    Metrics metrics;
    StaticFiles files;
    Referee referee;
    asio::steady_timer sweep;
    std::map<std::string, int> perAddress;
    std::map<std::string, RateWindow> apiRate;
    // Every live session, to close them on stop.
    std::set<std::shared_ptr<void>> live;
    std::map<void*, std::function<void()>> stoppers;
    bool stopping = false;

    void accept();
    void startSocket(tcp::socket sock);
    void sweepIdle();
    template <class Stream>
    void startHttp(Stream stream, std::string address);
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
    int count() const { return s_ ? s_->perAddress[address_] : 0; }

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
        queue_.push_back(text);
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
        const std::string prefix = "/play/";
        const std::string name =
            target_.rfind(prefix, 0) == 0 ? target_.substr(prefix.size()) : std::string();
        if (!net::isRoomName(name)) {
            s_.referee.refuse(*this, "bad-room", "the path is /play/ and a room name", true);
        } else {
            roomName_ = name;
        }
        hello_.expires_after(std::chrono::seconds(s_.options.handshakeTimeout));
        hello_.async_wait([self](beast::error_code ec) {
            if (ec || self->seat >= 0 || self->done_ || self->closing_) return;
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
        const Clock::time_point arrived = Clock::now();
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
        const auto second =
            std::chrono::duration_cast<std::chrono::seconds>(arrived.time_since_epoch()).count();
        if (!rate_.allow(second, kMessagesPerSecond)) {
            referee.refuse(*this, "rate", "more than 20 messages in a second", true);
            return;
        }
        const net::ClientRead r = net::readClientMessage(text);
        if (!r.message) {
            referee.refuse(*this, r.error.code, r.error.message, true);
            return;
        }
        if (seat < 0) {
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
        ws_.async_write(asio::buffer(queue_.front()), [self](beast::error_code ec, std::size_t) {
            if (ec) return self->finish();
            if (!self->queue_.empty()) self->queue_.pop_front();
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

    Server::Impl& s_;
    websocket::stream<Stream> ws_;
    AddressSlot slot_;
    asio::steady_timer hello_;
    beast::flat_buffer buffer_;
    std::deque<std::string> queue_;
    std::string target_;
    std::string roomName_;
    RateWindow rate_;
    int closeCode_ = 1000;
    bool said_ = false;
    bool closing_ = false;
    bool closeSent_ = false;
    bool done_ = false;
};

template <class Stream>
class HttpSession final : public std::enable_shared_from_this<HttpSession<Stream>> {
  public:
    HttpSession(Server::Impl& s, Stream&& stream, AddressSlot slot)
        : s_(s), stream_(std::move(stream)), slot_(std::move(slot)) {}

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
        if (slot_.count() > s_.options.perAddressLimit) {
            s_.metrics.refused("per-address");
            logLine(slot_.address() + " refused (per-address): over " +
                    std::to_string(s_.options.perAddressLimit) + " sockets");
            return sendSimple(http::status::too_many_requests,
                              "too many connections from your address\n", false);
        }
        const std::string target(req.target());
        if (websocket::is_upgrade(req)) {
            beast::get_lowest_layer(stream_).expires_never();
            auto ws = std::make_shared<WsSession<Stream>>(s_, std::move(stream_), std::move(slot_));
            finish();
            ws->run(std::move(req));
            return;
        }
        keepAlive_ = req.keep_alive();
        const auto method = req.method();
        if (target == "/metrics" && method == http::verb::get) {
            return sendSimple(http::status::ok, s_.metrics.text(), keepAlive_,
                              "text/plain; version=0.0.4");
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
        if (s_.apiRate.size() > kRateTableMax) s_.apiRate.clear();
        if (!s_.apiRate[slot_.address()].allow(now, kApiRequestsPerSecond)) {
            s_.metrics.refused("rate");
            return sendSimple(http::status::too_many_requests,
                              "{\"error\":\"more than 20 requests in a second\"}", keepAlive_,
                              "application/json");
        }
        const std::string target(req.target());
        if (target == "/api/replays" && req.method() == http::verb::post) {
            const std::string why = checkReplay(req.body());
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
                if (s_.store.putReplay(id, req.body(), now)) {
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
    bool keepAlive_ = false;
    bool done_ = false;
};

}  // namespace

template <class Stream>
void Server::Impl::startHttp(Stream stream, std::string address) {
    AddressSlot slot(*this, std::move(address));
    std::make_shared<HttpSession<Stream>>(*this, std::move(stream), std::move(slot))->run();
}

void Server::Impl::startSocket(tcp::socket sock) {
    beast::error_code ec;
    const tcp::endpoint peer = sock.remote_endpoint(ec);
    std::string address = ec ? std::string("?") : peer.address().to_string();
    // Relays are small frames that should leave now, not wait for the last ack.
    sock.set_option(tcp::no_delay(true), ec);
    if (ssl) {
        startHttp(beast::ssl_stream<beast::tcp_stream>(std::move(sock), *ssl), std::move(address));
    } else {
        startHttp(beast::tcp_stream(std::move(sock)), std::move(address));
    }
}

void Server::Impl::accept() {
    acceptor.async_accept(asio::make_strand(ioc), [this](beast::error_code ec, tcp::socket sock) {
        if (stopping) return;
        if (!ec) {
            startSocket(std::move(sock));
            // The reactor hands the acceptor one connection a turn; under
            // load a turn is long, so take what else is queued now (bounded).
            for (int i = 0; i < kAcceptBatch; ++i) {
                tcp::socket more(asio::make_strand(ioc));
                beast::error_code e2;
                acceptor.accept(more, e2);
                if (e2) break;
                startSocket(std::move(more));
            }
        } else if (ec == asio::error::no_descriptors) {
            logLine("accept: out of file descriptors");
        }
        accept();
    });
}

void Server::Impl::sweepIdle() {
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    referee.removeIdle(now);
    // Without an end, replays shared once and never opened again would fill
    // the cap for good, and every new share would be refused.
    const int gone = store.removeUnopenedReplays(now - kReplayKeptDays * 24 * 3600);
    if (gone > 0) {
        logLine("removed " + std::to_string(gone) + " replays not opened for " +
                std::to_string(kReplayKeptDays) + " days");
    }
    sweep.expires_after(std::chrono::hours(1));
    sweep.async_wait([this](beast::error_code ec) {
        if (!ec && !stopping) sweepIdle();
    });
}

Server::Server(asio::io_context& ioc, Options options)
    : impl_(std::make_unique<Impl>(ioc, std::move(options))) {}

Server::~Server() = default;

bool Server::start(std::string& error) {
    Impl& s = *impl_;
    if (!s.store.open(s.options.db, error)) {
        error = "cannot open the database " + s.options.db + ": " + error;
        return false;
    }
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
    beast::error_code ec;
    const auto address = asio::ip::make_address(s.options.bind, ec);
    if (ec) {
        error = "not an address: " + s.options.bind;
        return false;
    }
    const tcp::endpoint ep(address, s.options.port);
    s.acceptor.open(ep.protocol(), ec);
    if (!ec) s.acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) s.acceptor.bind(ep, ec);
    if (!ec) s.acceptor.listen(s.options.backlog, ec);
    if (!ec) s.acceptor.non_blocking(true, ec);
    if (ec) {
        error = "cannot listen on " + s.options.bind + ":" + std::to_string(s.options.port) + ": " +
                ec.message();
        return false;
    }
    s.accept();
    s.sweepIdle();
    return true;
}

void Server::stop() {
    Impl& s = *impl_;
    if (s.stopping) return;
    s.stopping = true;
    beast::error_code ignored;
    s.acceptor.close(ignored);
    s.sweep.cancel();
    // Each stopper may end its session, which erases itself from the map.
    std::vector<std::function<void()>> stoppers;
    for (auto& [p, f] : s.stoppers) stoppers.push_back(f);
    for (auto& f : stoppers) f();
}

unsigned short Server::port() const {
    beast::error_code ec;
    return impl_->acceptor.local_endpoint(ec).port();
}

bool Server::tls() const {
    return impl_->ssl != nullptr;
}

bool Server::exportRoom(const std::string& room, const std::string& file, std::string& error) {
    Impl& s = *impl_;
    if (!s.store.open(s.options.db, error)) return false;
    std::unique_ptr<GameInfo> gi = s.referee.exportRoom(room);
    if (!gi) {
        error = "no room " + room;
        return false;
    }
    return SavedGameFile(file).write(*gi, &error);
}

}  // namespace pucklane::server
