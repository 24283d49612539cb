#include "HttpClient.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <optional>

#include "SocketStream.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace pucklane::net {

namespace {

struct Address {
    bool tls = false;
    std::string host;
    std::string port;
};

std::optional<Address> addressOf(const std::string& server) {
    Address a;
    std::string rest;
    if (server.rfind("https://", 0) == 0) {
        a.tls = true;
        rest = server.substr(8);
    } else if (server.rfind("http://", 0) == 0) {
        rest = server.substr(7);
    } else {
        return std::nullopt;
    }
    if (!rest.empty() && rest.back() == '/') rest.pop_back();
    if (rest.empty() || rest.find_first_of("/?#@ ") != std::string::npos) return std::nullopt;
    const std::size_t colon = rest.rfind(':');
    const bool bracketed = rest.front() == '[';
    // In a bracketed IPv6 host the last colon marks a port only right after the closing bracket;
    // in "[::1]" it belongs to the host.
    if (colon != std::string::npos && (!bracketed || rest[colon - 1] == ']')) {
        a.host = rest.substr(0, colon);
        a.port = rest.substr(colon + 1);
    } else {
        a.host = rest;
        a.port = a.tls ? "443" : "80";
    }
    if (bracketed && a.host.size() > 2) a.host = a.host.substr(1, a.host.size() - 2);
    // The length test stands before stoi, which therefore sees at most five digits and can neither
    // throw nor overflow.
    if (a.host.empty() || a.port.empty() ||
        a.port.find_first_not_of("0123456789") != std::string::npos || a.port.size() > 5 ||
        std::stoi(a.port) < 1 || std::stoi(a.port) > 65535) {
        return std::nullopt;
    }
    return a;
}

}  // namespace

struct HttpClient::Exchange : std::enable_shared_from_this<HttpClient::Exchange> {
    Exchange(asio::io_context& ioc, Limits l, Done d)
        : limits(l), resolver(ioc), timer(ioc), done(std::move(d)) {}

    Limits limits;
    tcp::resolver resolver;
    asio::steady_timer timer;  // the resolver has no time limit of its own
    std::unique_ptr<asio::ssl::context> ssl;
    std::optional<SocketStream> stream;
    http::request<http::string_body> req;
    beast::flat_buffer buffer;
    std::optional<http::response_parser<http::string_body>> parser;
    Done done;
    Address address;

    void finish(Response r) {
        timer.cancel();
        if (!done) return;
        Done d = std::move(done);
        done = nullptr;
        if (stream) stream->close();
        d(std::move(r));
    }
    void fail(const std::string& why) {
        Response r;
        r.error = why;
        finish(std::move(r));
    }
    void cancel() {
        done = nullptr;
        timer.cancel();
        resolver.cancel();
        if (stream) stream->close();
    }

    void start(asio::io_context& ioc) {
        if (address.tls) {
            ssl = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_client);
            ssl->set_default_verify_paths();
            ssl->set_verify_mode(asio::ssl::verify_peer);
        }
        stream.emplace(tcp::socket(ioc), ssl.get());
        auto self = shared_from_this();
        timer.expires_after(limits.step);
        timer.async_wait([self](beast::error_code ec) {
            if (!ec) self->resolver.cancel();
        });
        resolver.async_resolve(address.host, address.port,
                               [self](beast::error_code ec, tcp::resolver::results_type r) {
                                   self->timer.cancel();
                                   if (ec) return self->fail("finding the server: " + ec.message());
                                   self->connect(r);
                               });
    }

    void connect(const tcp::resolver::results_type& r) {
        auto self = shared_from_this();
        stream->expiresAfter(limits.step);
        stream->connect(r, [self](beast::error_code ec) {
            if (ec) return self->fail("connecting: " + ec.message());
            self->stream->expiresAfter(self->limits.step);
            // The server's name is checked against its certificate.
            self->stream->handshake(beast::role_type::client, self->address.host,
                                    [self](beast::error_code e) {
                                        if (e) return self->fail("TLS: " + e.message());
                                        self->write();
                                    });
        });
    }

    void write() {
        auto self = shared_from_this();
        stream->expiresAfter(limits.step);
        http::async_write(*stream, req, [self](beast::error_code ec, std::size_t) {
            if (ec) return self->fail("sending: " + ec.message());
            self->read();
        });
    }

    void read() {
        auto self = shared_from_this();
        parser.emplace();
        parser->header_limit(8 * 1024);
        parser->body_limit(limits.maxBody);
        stream->expiresAfter(limits.step);
        http::async_read(*stream, buffer, *parser, [self](beast::error_code ec, std::size_t) {
            if (ec) return self->fail("reading the answer: " + ec.message());
            http::response<http::string_body> res = self->parser->release();
            Response r;
            r.status = static_cast<int>(res.result_int());
            r.body = std::move(res.body());
            self->finish(std::move(r));
        });
    }
};

HttpClient::HttpClient(asio::io_context& ioc) : HttpClient(ioc, Limits{}) {}

HttpClient::HttpClient(asio::io_context& ioc, Limits limits) : ioc_(ioc), limits_(limits) {}

HttpClient::~HttpClient() {
    cancel();
}

void HttpClient::request(const std::string& server, const std::string& method,
                         const std::string& target, const std::string& body, Done done) {
    cancel();
    auto x = std::make_shared<Exchange>(ioc_, limits_, std::move(done));
    // Set before the address is looked at, so busy() holds and cancel() works for the posted
    // refusal too.
    current_ = x;
    const std::optional<Address> a = addressOf(server);
    if (!a) {
        // Answered from the io_context, as every answer is.
        asio::post(ioc_, [x] { x->fail("not a server address"); });
        return;
    }
    x->address = *a;
    x->req.method(method == "POST" ? http::verb::post : http::verb::get);
    x->req.target(target);
    x->req.version(11);
    const bool defaultPort = a->port == (a->tls ? "443" : "80");
    x->req.set(http::field::host, defaultPort ? a->host : a->host + ":" + a->port);
    x->req.set(http::field::user_agent, "pucklane");
    x->req.keep_alive(false);
    if (x->req.method() == http::verb::post) {
        x->req.set(http::field::content_type, "application/json");
        x->req.body() = body;
    }
    x->req.prepare_payload();
    x->start(ioc_);
}

void HttpClient::cancel() {
    if (current_) current_->cancel();
    current_.reset();
}

bool HttpClient::busy() const {
    // A finished exchange stays in current_ until the next request or cancel(), so the callback,
    // not the pointer, tells whether one is running.
    return current_ && current_->done != nullptr;
}

}  // namespace pucklane::net
