#include "PushService.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/json.hpp>
#include <ctime>

#include "Base64Url.h"
#include "PushEncryption.h"
#include "PushEndpoint.h"
#include "net/Protocol.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace json = boost::json;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace pucklane::server {

namespace {

constexpr const char* kKeyName = "vapid-private-key";
constexpr std::size_t kAnswerBodyLimit = 4096;
constexpr std::size_t kAnswerHeaderLimit = 8192;
constexpr std::size_t kMaxPaces = 4096;

PushService::Answer error(int status, const std::string& why) {
    return {status, json::serialize(json::object{{"error", why}})};
}

// The object's keys are exactly `required`, plus any of `optional`.
bool hasKeys(const json::object& o, std::initializer_list<const char*> required,
             std::initializer_list<const char*> optional = {}) {
    std::size_t found = 0;
    for (const char* k : required) {
        if (o.contains(k)) ++found;
    }
    if (found != required.size()) return false;
    for (const auto& kv : o) {
        bool known = false;
        for (const char* k : required) known = known || kv.key() == k;
        for (const char* k : optional) known = known || kv.key() == k;
        if (!known) return false;
    }
    return true;
}

const json::object* objectAt(const json::object& o, const char* key) {
    const json::value* v = o.if_contains(key);
    return v != nullptr && v->is_object() ? &v->as_object() : nullptr;
}

std::string stringAt(const json::object& o, const char* key) {
    const json::value* v = o.if_contains(key);
    return v != nullptr && v->is_string() ? std::string(v->as_string()) : std::string();
}

// The room and token of a subscribe or unsubscribe body, checked.
struct Seat {
    std::string room;
    std::string token;
};
std::optional<Seat> seatIn(const json::object& o) {
    Seat s{stringAt(o, "room"), stringAt(o, "token")};
    if (!net::isRoomName(s.room) || !net::isToken(s.token)) return std::nullopt;
    return s;
}

std::optional<json::object> parseObject(const std::string& body) {
    if (body.size() > PushService::kMaxBody) return std::nullopt;
    std::error_code ec;
    json::value v = json::parse(body, ec);
    if (ec || !v.is_object()) return std::nullopt;
    return std::move(v.as_object());
}

}  // namespace

// One push on its way: resolve, check the addresses, connect to one that
// passed, TLS, write, read the answer; each step under the time limit.
struct PushService::Exchange : std::enable_shared_from_this<PushService::Exchange> {
    Exchange(PushService& s, Request r, PushEndpoint e)
        : service(s),
          request(std::move(r)),
          endpoint(std::move(e)),
          resolver(s.ioc_),
          timer(s.ioc_),
          stream(s.ioc_, *s.tls_) {}

    PushService& service;
    Request request;
    PushEndpoint endpoint;
    tcp::resolver resolver;
    asio::steady_timer timer;  // the resolver has no limit of its own
    beast::ssl_stream<beast::tcp_stream> stream;
    http::request<http::string_body> req;
    beast::flat_buffer buffer;
    std::optional<http::response_parser<http::string_body>> parser;
    bool done = false;

    void end(const std::string& outcome, int status = 0) {
        if (done) return;
        auto self = shared_from_this();
        cut();
        service.finished(request, outcome, status);
        service.running_.erase(this);
    }
    // Stops every step under way; no answer is taken after it.
    void cut() {
        if (done) return;
        done = true;
        timer.cancel();
        resolver.cancel();
        beast::error_code ignored;
        beast::get_lowest_layer(stream).socket().close(ignored);
    }

    void start() {
        auto self = shared_from_this();
        timer.expires_after(service.options_.step);
        timer.async_wait([self](beast::error_code ec) {
            if (!ec) self->resolver.cancel();
        });
        resolver.async_resolve(endpoint.host, endpoint.port,
                               [self](beast::error_code ec, tcp::resolver::results_type r) {
                                   self->timer.cancel();
                                   if (self->done) return;
                                   if (ec) return self->end("resolve");
                                   self->connect(r);
                               });
    }

    void connect(const tcp::resolver::results_type& found) {
        // Only the addresses checked are connected to, never the name again.
        std::vector<tcp::endpoint> allowed;
        for (const auto& entry : found) {
            if (PushEndpoint::allowed(entry.endpoint().address(), service.options_.testEndpoints)) {
                allowed.push_back(entry.endpoint());
            }
        }
        if (allowed.empty()) return end("refused-address");
        auto self = shared_from_this();
        auto& tcpStream = beast::get_lowest_layer(stream);
        tcpStream.expires_after(service.options_.step);
        tcpStream.async_connect(allowed, [self](beast::error_code ec, const tcp::endpoint&) {
            if (self->done) return;
            if (ec) return self->end(ec == beast::error::timeout ? "timeout" : "connect");
            self->handshake();
        });
    }

    void handshake() {
        boost::system::error_code ec;
        asio::ip::make_address(endpoint.host, ec);
        if (ec) SSL_set_tlsext_host_name(stream.native_handle(), endpoint.host.c_str());
        stream.set_verify_mode(asio::ssl::verify_peer);
        stream.set_verify_callback(asio::ssl::host_name_verification(endpoint.host));
        auto self = shared_from_this();
        beast::get_lowest_layer(stream).expires_after(service.options_.step);
        stream.async_handshake(asio::ssl::stream_base::client, [self](beast::error_code e) {
            if (self->done) return;
            if (e) return self->end(e == beast::error::timeout ? "timeout" : "tls");
            self->write();
        });
    }

    void write() {
        req.method(http::verb::post);
        req.target(endpoint.target);
        req.version(11);
        req.set(http::field::host, endpoint.origin.substr(std::string("https://").size()));
        req.set(http::field::user_agent, "pucklane-server");
        req.set("TTL", std::to_string(request.ttl));
        // A newer push for the room replaces one not yet shown.
        req.set("Topic", request.room);
        req.set("Urgency", "normal");
        req.set(http::field::content_encoding, "aes128gcm");
        req.set(http::field::content_type, "application/octet-stream");
        req.set(http::field::authorization,
                service.vapid_->authorization(endpoint.origin,
                                              static_cast<std::int64_t>(std::time(nullptr))));
        req.keep_alive(false);
        req.body() = request.body;
        req.prepare_payload();
        auto self = shared_from_this();
        beast::get_lowest_layer(stream).expires_after(service.options_.step);
        http::async_write(stream, req, [self](beast::error_code ec, std::size_t) {
            if (self->done) return;
            if (ec) return self->end(ec == beast::error::timeout ? "timeout" : "write");
            self->read();
        });
    }

    void read() {
        parser.emplace();
        parser->header_limit(kAnswerHeaderLimit);
        parser->body_limit(kAnswerBodyLimit);
        auto self = shared_from_this();
        // One limit for the whole answer: one that trickles is cut off too.
        beast::get_lowest_layer(stream).expires_after(service.options_.step);
        http::async_read(stream, buffer, *parser, [self](beast::error_code ec, std::size_t) {
            if (self->done) return;
            if (ec == http::error::body_limit || ec == http::error::header_limit) {
                return self->end("too-big");
            }
            if (ec) return self->end(ec == beast::error::timeout ? "timeout" : "read");
            const int status = static_cast<int>(self->parser->get().result_int());
            if (status >= 200 && status < 300) return self->end("sent", status);
            if (status == 404 || status == 410) return self->end("gone", status);
            self->end("status", status);
        });
    }
};

PushService::PushService(asio::io_context& ioc, RoomStore& store, Metrics& metrics, Options options,
                         SeatOf seatOf, Seated seated)
    : ioc_(ioc),
      store_(store),
      metrics_(metrics),
      options_(std::move(options)),
      seatOf_(std::move(seatOf)),
      seated_(std::move(seated)) {}

PushService::~PushService() {
    stop();
}

bool PushService::start(std::string& error) {
    std::optional<EcKey> key;
    if (std::optional<std::string> pem = store_.serverValue(kKeyName)) {
        key = EcKey::fromPem(*pem);
        if (!key) {
            error = "the VAPID key in the database is not usable";
            return false;
        }
    } else {
        key = EcKey::generate();
        if (!key || !store_.putServerValue(kKeyName, key->pem())) {
            error = "cannot keep a VAPID key in the database: " + store_.lastError();
            return false;
        }
    }
    vapid_.emplace(std::move(*key), options_.contact);
    tls_ = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_client);
    tls_->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                      asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                      asio::ssl::context::no_tlsv1_1);
    tls_->set_default_verify_paths();
    if (!options_.ca.empty()) {
        beast::error_code ec;
        tls_->load_verify_file(options_.ca, ec);
        if (ec) {
            error = "--push-ca " + options_.ca + ": " + ec.message();
            return false;
        }
    }
    return true;
}

void PushService::stop() {
    stopped_ = true;
    queue_.clear();
    paces_.clear();
    auto running = running_;
    running_.clear();
    for (auto& [p, x] : running) x->cut();
}

PushService::Answer PushService::key() const {
    return {200, json::serialize(json::object{{"publicKey", vapid_->publicKey()}})};
}

PushService::Answer PushService::subscribe(const std::string& body) {
    const std::optional<json::object> o = parseObject(body);
    if (!o || !hasKeys(*o, {"room", "token", "subscription"})) {
        return error(400, "the body is {\"room\",\"token\",\"subscription\"} and nothing else");
    }
    const std::optional<Seat> seat = seatIn(*o);
    const json::object* sub = objectAt(*o, "subscription");
    // A browser's PushSubscription.toJSON() also says when it expires.
    const json::value* expires = sub != nullptr ? sub->if_contains("expirationTime") : nullptr;
    const json::object* keys = sub != nullptr ? objectAt(*sub, "keys") : nullptr;
    if (!seat || sub == nullptr || !hasKeys(*sub, {"endpoint", "keys"}, {"expirationTime"}) ||
        (expires != nullptr && !expires->is_null() && !expires->is_number()) || keys == nullptr ||
        !hasKeys(*keys, {"p256dh", "auth"})) {
        return error(400, "the subscription is {\"endpoint\",\"keys\":{\"p256dh\",\"auth\"}}");
    }
    RoomStore::PushSubscription s{stringAt(*sub, "endpoint"), stringAt(*keys, "p256dh"),
                                  stringAt(*keys, "auth")};
    const std::optional<PushEndpoint> endpoint = PushEndpoint::parse(s.endpoint);
    boost::system::error_code ec;
    const auto literal =
        endpoint ? asio::ip::make_address(endpoint->host, ec) : asio::ip::address();
    if (!endpoint || (!ec && !PushEndpoint::allowed(literal, options_.testEndpoints))) {
        return error(400, "the endpoint is an https:// URL of a public host");
    }
    const std::optional<std::string> p256dh = Base64Url::decode(s.p256dh);
    const std::optional<std::string> auth = Base64Url::decode(s.auth);
    if (!p256dh || !EcKey::fromPublic(*p256dh) || !auth ||
        auth->size() != PushEncryption::kAuthBytes) {
        return error(400, "p256dh is a P-256 point and auth 16 bytes, in base64url");
    }
    const int at = seatOf_(seat->room, seat->token);
    if (at < 0) return error(403, "that token holds no seat of this room");
    if (!store_.putSubscription(seat->room, at, s)) {
        return error(503, "the subscription could not be stored");
    }
    return {};
}

PushService::Answer PushService::unsubscribe(const std::string& body) {
    const std::optional<json::object> o = parseObject(body);
    const std::optional<Seat> seat =
        o && hasKeys(*o, {"room", "token"}) ? seatIn(*o) : std::nullopt;
    if (!seat) return error(400, "the body is {\"room\",\"token\"} and nothing else");
    const int at = seatOf_(seat->room, seat->token);
    if (at < 0) return error(403, "that token holds no seat of this room");
    if (!store_.removeSubscription(seat->room, at)) {
        return error(503, "the subscription could not be removed");
    }
    return {};
}

std::string PushService::message(const Turn& turn) {
    const char* other = turn.seat == 0 ? "Red" : "Blue";
    return std::string("Your turn against ") + other + ": " + std::to_string(turn.ownTotal) + "-" +
           std::to_string(turn.otherTotal);
}

void PushService::turnStarted(const Turn& turn) {
    if (stopped_ || !vapid_) return;
    const Clock::time_point now = Clock::now();
    prunePaces(now);
    auto found = paces_.find(turn.room);
    if (found == paces_.end() || now - found->second.last >= options_.roomInterval) {
        RoomPace& pace = paces_[turn.room];
        pace.last = now;
        pace.waiting.reset();
        send(turn);
        return;
    }
    RoomPace& pace = found->second;
    if (!pace.waiting) {
        std::size_t waiting = 0;
        for (const auto& [room, p] : paces_) waiting += p.waiting ? 1u : 0u;
        if (waiting >= options_.queueLimit) {
            metrics_.pushed("dropped");
            return;
        }
    }
    pace.waiting = turn;  // the latest turn stands for those before it
    if (pace.timer) return;
    pace.timer = std::make_unique<asio::steady_timer>(ioc_, pace.last + options_.roomInterval);
    pace.timer->async_wait([this, room = turn.room](beast::error_code ec) {
        if (!ec && !stopped_) waitOut(room);
    });
}

void PushService::waitOut(const std::string& room) {
    auto it = paces_.find(room);
    if (it == paces_.end()) return;
    RoomPace& pace = it->second;
    pace.timer.reset();
    if (!pace.waiting) return;
    const Turn turn = *pace.waiting;
    pace.waiting.reset();
    // The player may have come back meanwhile.
    if (seated_ && seated_(turn.room, turn.seat)) return;
    pace.last = Clock::now();
    send(turn);
}

void PushService::prunePaces(Clock::time_point now) {
    if (paces_.size() < kMaxPaces) return;
    for (auto it = paces_.begin(); it != paces_.end();) {
        const bool idle = !it->second.waiting && now - it->second.last >= options_.roomInterval;
        it = idle ? paces_.erase(it) : std::next(it);
    }
}

void PushService::send(const Turn& turn) {
    const std::optional<RoomStore::PushSubscription> sub =
        store_.subscription(turn.room, turn.seat);
    if (!sub) return;
    const std::string payload = json::serialize(json::object{{"room", turn.room},
                                                             {"title", "Pucklane"},
                                                             {"body", message(turn)},
                                                             {"url", "/#play=" + turn.room}});
    const std::optional<std::string> p256dh = Base64Url::decode(sub->p256dh);
    const std::optional<std::string> auth = Base64Url::decode(sub->auth);
    std::string body;
    if (p256dh && auth) body = PushEncryption::encrypt(payload, *p256dh, *auth);
    if (body.empty() || !PushEndpoint::parse(sub->endpoint)) {
        metrics_.pushed("bad-subscription");
        store_.removeSubscription(turn.room, turn.seat, sub->endpoint);
        return;
    }
    if (queue_.size() >= options_.queueLimit) {
        metrics_.pushed("dropped");
        return;
    }
    queue_.push_back(Request{turn.room, turn.seat, sub->endpoint, std::move(body),
                             turn.secondsLeft > 0 ? turn.secondsLeft : options_.defaultTtl});
    startMore();
}

void PushService::startMore() {
    while (!stopped_ && !queue_.empty() &&
           running_.size() < static_cast<std::size_t>(options_.inFlight)) {
        Request r = std::move(queue_.front());
        queue_.pop_front();
        std::optional<PushEndpoint> e = PushEndpoint::parse(r.endpoint);
        if (!e) continue;
        auto x = std::make_shared<Exchange>(*this, std::move(r), std::move(*e));
        running_[x.get()] = x;
        x->start();
    }
}

void PushService::finished(const Request& request, const std::string& outcome, int status) {
    metrics_.pushed(outcome);
    const std::string host = PushEndpoint::parse(request.endpoint)->origin;
    if (outcome == "gone") {
        // The push service forgot the subscription: so does the server.
        store_.removeSubscription(request.room, request.seat, request.endpoint);
        logLine("push to " + host + " for room " + request.room + ": " + std::to_string(status) +
                ", subscription removed");
    } else if (outcome != "sent") {
        logLine("push to " + host + " for room " + request.room + " failed (" + outcome +
                (status != 0 ? " " + std::to_string(status) : std::string()) + ")");
    }
    asio::post(ioc_, [this] { startMore(); });
}

}  // namespace pucklane::server
