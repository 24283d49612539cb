#pragma once

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/string_body.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "AddressSlot.h"
#include "ClientStream.h"
#include "StaticFiles.h"

namespace pucklane::server {

struct ServerState;

// One HTTP connection: the page's files, /metrics, the replays and push APIs,
// and the upgrade of a room's path to its WebSocket. Each request, headers and body,
// must come within the time limit.
class HttpSession final : public std::enable_shared_from_this<HttpSession> {
  public:
    HttpSession(ServerState& s, ClientStream&& stream, AddressSlot slot, bool metricsOnly);
    // Runs the session (after the TLS handshake, if any) until it closes.
    static void start(ServerState& s, ClientStream&& stream, AddressSlot slot, bool metricsOnly);
    void stop();

  private:
    using Request = boost::beast::http::request<boost::beast::http::string_body>;
    void run();
    void read(std::chrono::seconds timeout);
    void handle(Request req);
    void replays(const Request& req);
    void push(const Request& req);
    // Past the API's rate from this address: answered 429 here.
    bool overApiRate(double steady);
    template <class Res>
    void commonHeaders(Res& res, const StaticFiles::Answer& a);
    void sendSimple(boost::beast::http::status status, std::string body, bool keepAlive,
                    const char* type = "text/plain; charset=utf-8");
    template <class Res>
    void write(std::shared_ptr<Res> res);
    void finish();

    ServerState& s_;
    ClientStream stream_;
    AddressSlot slot_;
    boost::beast::flat_buffer buffer_;
    std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
    bool metricsOnly_;
    bool keepAlive_ = false;
    bool done_ = false;
};

}  // namespace pucklane::server
