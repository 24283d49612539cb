#include "HttpSession.h"

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <boost/json.hpp>
#include <ctime>

#include "Replays.h"
#include "ServerState.h"
#include "WsSession.h"
#include "net/Protocol.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace json = boost::json;
using tcp = asio::ip::tcp;

namespace pucklane::server {

namespace {
constexpr auto kHttpIdleTimeout = std::chrono::seconds(15);
constexpr std::size_t kHeaderLimit = 8 * 1024;
}  // namespace

HttpSession::HttpSession(ServerState& s, net::SocketStream&& stream, AddressSlot slot,
                         bool metricsOnly)
    : s_(s), stream_(std::move(stream)), slot_(std::move(slot)), metricsOnly_(metricsOnly) {}

void HttpSession::start(ServerState& s, net::SocketStream&& stream, AddressSlot slot,
                        bool metricsOnly) {
    std::make_shared<HttpSession>(s, std::move(stream), std::move(slot), metricsOnly)->run();
}

void HttpSession::run() {
    auto self = shared_from_this();
    s_.live.insert(self);
    s_.stoppers[this] = [w = std::weak_ptr<HttpSession>(self)] {
        if (auto p = w.lock()) p->stop();
    };
    const std::chrono::seconds timeout(s_.options.handshakeTimeout);
    stream_.expiresAfter(timeout);
    stream_.handshake(beast::role_type::server, std::string(),
                      [self, timeout](beast::error_code ec) {
                          if (ec) return self->finish();
                          self->read(timeout);
                      });
}

void HttpSession::stop() {
    stream_.close();
}

void HttpSession::read(std::chrono::seconds timeout) {
    auto self = shared_from_this();
    parser_.emplace();
    parser_->header_limit(kHeaderLimit);
    parser_->body_limit(kMaxReplayBytes);
    // The whole request, headers and body, within the time limit: a
    // client that trickles bytes (slowloris) is cut off.
    stream_.expiresAfter(timeout);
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

void HttpSession::handle(Request req) {
    const std::string target(req.target());
    keepAlive_ = req.keep_alive();
    const auto method = req.method();
    if (target == "/metrics" && method == http::verb::get) {
        s_.metrics.walBytes = s_.store->walBytes();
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
        stream_.expiresNever();
        finish();
        WsSession::start(s_, std::move(stream_), std::move(slot_), std::move(req));
        return;
    }
    if (target.rfind("/api/replays", 0) == 0) {
        return replays(req);
    }
    if (target.rfind("/push/", 0) == 0) return push(req);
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
        auto res = std::make_shared<http::response<http::empty_body>>(http::status::not_modified,
                                                                      req.version());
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
void HttpSession::commonHeaders(Res& res, const StaticFiles::Answer& a) {
    res.set(http::field::etag, a.etag);
    res.set(http::field::cache_control, "no-cache");
    res.set("X-Content-Type-Options", "nosniff");
    if (a.vary) res.set(http::field::vary, "Accept-Encoding");
}

bool HttpSession::overApiRate(double steady) {
    if (s_.apiRate.allow(slot_.address(), steady)) return false;
    s_.metrics.refused("rate");
    sendSimple(http::status::too_many_requests, "{\"error\":\"more than 20 requests in a second\"}",
               keepAlive_, "application/json");
    return true;
}

void HttpSession::push(const Request& req) {
    if (overApiRate(steadySeconds())) return;
    const std::string target(req.target());
    const auto method = req.method();
    PushService::Answer a{404, "{\"error\":\"this server sends no pushes\"}"};
    if (s_.push == nullptr) {
    } else if (target == "/push/key" && method == http::verb::get) {
        a = s_.push->key();
    } else if (target == "/push/subscribe" && method == http::verb::post) {
        a = s_.push->subscribe(req.body());
    } else if (target == "/push/unsubscribe" && method == http::verb::post) {
        a = s_.push->unsubscribe(req.body());
    } else {
        a = {405, "{\"error\":\"method not allowed\"}"};
    }
    if (a.status >= 400) s_.metrics.refused("push-request");
    sendSimple(static_cast<http::status>(a.status), std::move(a.body), keepAlive_,
               "application/json");
}

void HttpSession::replays(const Request& req) {
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    const double steady = steadySeconds();
    if (overApiRate(steady)) return;
    const std::string target(req.target());
    if (target == "/api/replays" && req.method() == http::verb::post) {
        if (!s_.replaysShared.available(slot_.address(), steady)) {
            s_.metrics.refused("replays-per-day");
            return sendSimple(
                http::status::too_many_requests,
                json::serialize(json::object{
                    {"error", "your address shared " + std::to_string(s_.options.replaysPerDay) +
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
        if (s_.store->replayCount() >= s_.options.roomCap) {
            s_.metrics.refused("replay-cap");
            return sendSimple(http::status::service_unavailable,
                              "{\"error\":\"the server holds all the replays it can\"}", keepAlive_,
                              "application/json");
        }
        for (int attempt = 0; attempt < 4; ++attempt) {
            const std::string id = net::newRoomName();
            if (s_.store->putReplay(id, body, now)) {
                s_.replaysShared.allow(slot_.address(), steady);
                return sendSimple(http::status::created, json::serialize(json::object{{"id", id}}),
                                  keepAlive_, "application/json");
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
            if (auto body = s_.store->getReplay(id, now)) {
                return sendSimple(http::status::ok, *body, keepAlive_, "application/json");
            }
        }
        return sendSimple(http::status::not_found, "{\"error\":\"no such replay\"}", keepAlive_,
                          "application/json");
    }
    sendSimple(http::status::method_not_allowed, "{\"error\":\"method not allowed\"}", keepAlive_,
               "application/json");
}

void HttpSession::sendSimple(http::status status, std::string body, bool keepAlive,
                             const char* type) {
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
void HttpSession::write(std::shared_ptr<Res> res) {
    auto self = shared_from_this();
    stream_.expiresAfter(kHttpIdleTimeout);
    http::async_write(stream_, *res, [self, res](beast::error_code ec, std::size_t) {
        if (ec || !self->keepAlive_) {
            beast::error_code ignored;
            self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
            return self->finish();
        }
        self->read(kHttpIdleTimeout);
    });
}

void HttpSession::finish() {
    if (done_) return;
    done_ = true;
    s_.stoppers.erase(this);
    s_.live.erase(shared_from_this());
}

}  // namespace pucklane::server
