#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace boost::asio {
class io_context;
}

namespace pucklane::net {

// One HTTP request at a time to a server given by its base address
// ("http://host:port" or "https://host"), on an io_context its owner runs
// (the game polls it from its run loop). Every step (finding the host,
// connecting, the TLS handshake, writing, reading) has its own time limit,
// and an answer larger than the limit is cut off as a failure.
class HttpClient {
  public:
    struct Response {
        int status = 0;  // 0: no answer, `error` says why
        std::string body;
        std::string error;
    };
    using Done = std::function<void(Response)>;

    struct Limits {
        std::chrono::milliseconds step{5000};
        std::size_t maxBody = 128 * 1024;
    };

    explicit HttpClient(boost::asio::io_context& ioc);
    HttpClient(boost::asio::io_context& ioc, Limits limits);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // `method` "GET" or "POST" (with a JSON body). `done` is called once,
    // from the io_context, unless cancel() comes first. A request in flight
    // is cancelled by the next one.
    void request(const std::string& server, const std::string& method, const std::string& target,
                 const std::string& body, Done done);
    void cancel();
    bool busy() const;

    struct Exchange;

  private:
    boost::asio::io_context& ioc_;
    Limits limits_;
    std::shared_ptr<Exchange> current_;
};

}  // namespace pucklane::net
