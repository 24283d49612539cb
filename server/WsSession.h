#pragma once

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <chrono>
#include <deque>
#include <memory>
#include <string>

#include "AddressSlot.h"
#include "ClientStream.h"
#include "Referee.h"

namespace pucklane::server {

struct ServerState;

// One match socket: reads the client's messages, checks their size, kind and
// rate, hands them to the referee and writes what it relays, a bounded queue
// at a time.
class WsSession final : public Peer, public std::enable_shared_from_this<WsSession> {
  public:
    WsSession(ServerState& s, ClientStream&& stream, AddressSlot slot);
    // Takes the upgrade request and runs until the socket closes.
    static void start(ServerState& s, ClientStream&& stream, AddressSlot slot,
                      boost::beast::http::request<boost::beast::http::string_body> req);

    const std::string& address() const override { return slot_.address(); }
    std::size_t queued() const override { return queue_.size(); }
    void measure(std::chrono::steady_clock::time_point since) override;
    void deliver(const std::string& text) override;
    void shut(int code) override;
    void stop();

  private:
    void run(boost::beast::http::request<boost::beast::http::string_body> req);
    void started();
    void read();
    void handle();
    void writeNext();
    void closeNow(int code);
    void finish();

    struct Frame {
        std::string text;
        bool timed = false;  // a relay, measured when written
        std::chrono::steady_clock::time_point since;
    };

    ServerState& s_;
    boost::beast::websocket::stream<ClientStream> ws_;
    AddressSlot slot_;
    boost::asio::steady_timer hello_;
    boost::beast::flat_buffer buffer_;
    std::deque<Frame> queue_;
    std::string target_;
    std::string roomName_;
    int closeCode_ = 1000;
    bool said_ = false;
    bool closing_ = false;
    bool closeSent_ = false;
    bool done_ = false;
};

}  // namespace pucklane::server
