// The desktop's HTTP client against servers that misbehave on 127.0.0.1:
// one that never answers and one whose answer has no end are each cut off
// within the step's time limit, the second at the size limit.
#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <chrono>
#include <optional>
#include <string>

#include "net/HttpClient.h"

namespace pucklane::net {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// One way a server can misbehave, with the text the client's error must contain.
struct Case {
    const char* what;
    std::string answer;  // what the server writes once it has the request; empty: nothing
    const char* error;   // in the client's error
};

// Server and client share one io_context on this thread, so their handlers take turns and need no
// locks.
TEST(HttpClient, ABadServerIsCutOff) {
    const Case cases[] = {
        {"silent", "", "reading the answer: The socket was closed due to a timeout"},
        {"endless",
         "HTTP/1.1 200 OK\r\nContent-Length: 10000000\r\n\r\n" + std::string(300000, 'x'),
         "reading the answer: body limit exceeded"},
        {"garbage", "NOT HTTP AT ALL\r\n\r\n", "reading the answer: bad version"},
    };
    for (const Case& c : cases) {
        asio::io_context ioc;
        // Port 0 lets the system pick a free port, which is read back below for the client's
        // address.
        tcp::acceptor acceptor(ioc, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
        // The socket stays open for the whole pass, so the silent case is a true silence and not a
        // closed connection.
        tcp::socket peer(ioc);
        std::string request(4096, '\0');
        acceptor.async_accept(peer, [&](boost::system::error_code ec) {
            if (ec) return;
            peer.async_read_some(
                asio::buffer(request), [&](boost::system::error_code, std::size_t) {
                    if (!c.answer.empty()) {
                        // The buffer only refers to the string, which lives in cases and so
                        // outlasts the write. The result is ignored because the client may hang up
                        // midway, as when the body passes the limit.
                        asio::async_write(peer, asio::buffer(c.answer),
                                          [](boost::system::error_code, std::size_t) {});
                    }
                });
        });
        HttpClient::Limits limits;
        limits.step = std::chrono::milliseconds(300);
        // 65,536 bytes, well below both the 10,000,000 the endless answer announces and the
        // 300,000 it sends.
        limits.maxBody = 64 * 1024;
        HttpClient client(ioc, limits);
        std::optional<HttpClient::Response> got;
        const std::string server =
            "http://127.0.0.1:" + std::to_string(acceptor.local_endpoint().port());
        const auto start = std::chrono::steady_clock::now();
        client.request(server, "POST", "/api/replays", "{}",
                       [&](HttpClient::Response r) { got = std::move(r); });
        // Returns early once no work is left; the 5 seconds only keep a hanging client from
        // blocking the test run.
        ioc.run_for(std::chrono::seconds(5));
        const auto took = std::chrono::steady_clock::now() - start;
        ASSERT_TRUE(got.has_value()) << c.what;
        // Status 0 marks a request that got no usable answer, so the reason is in error.
        EXPECT_EQ(got->status, 0) << c.what;
        EXPECT_NE(got->error.find(c.error), std::string::npos) << c.what << ": " << got->error;
        EXPECT_LT(took, std::chrono::seconds(2)) << c.what;
        EXPECT_NE(request.find("POST /api/replays HTTP/1.1"), std::string::npos) << c.what;
    }
}

TEST(HttpClient, AnAddressThatIsNotAServerIsSaidAtOnce) {
    asio::io_context ioc;
    HttpClient client(ioc);
    // In order: a wrong scheme, no host, a port above 65535, a path after the host, and no scheme.
    for (const char* bad : {"ftp://host", "http://", "http://host:99999", "http://a/b", "host"}) {
        std::optional<HttpClient::Response> got;
        client.request(bad, "GET", "/", "", [&](HttpClient::Response r) { got = std::move(r); });
        // A context that has run out of work stays stopped, and run_for would return at once on
        // the next pass without this.
        ioc.restart();
        ioc.run_for(std::chrono::seconds(1));
        ASSERT_TRUE(got.has_value()) << bad;
        EXPECT_EQ(got->error, "not a server address") << bad;
    }
}

}  // namespace
}  // namespace pucklane::net
