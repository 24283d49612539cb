#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl/context.hpp>
#include <memory>

#include "Transport.h"

namespace pucklane::net {

// The native socket: a Boost.Beast WebSocket client on the owner's
// io_context (ws://, and wss:// with the system's certificate store; a
// server with a certificate of its own is trusted when `insecure` is set).
// Everything runs as the io_context is run, on that thread.
class BeastTransport final : public Transport {
  public:
    explicit BeastTransport(boost::asio::io_context& ioc, bool insecure = false);
    ~BeastTransport() override;
    void open(const std::string& url, Handler& handler) override;
    void send(const std::string& text) override;
    void close() override;

    struct Connection;

  private:
    boost::asio::io_context& ioc_;
    bool insecure_;
    std::unique_ptr<boost::asio::ssl::context> ssl_;  // made for the first wss://
    std::shared_ptr<Connection> conn_;
};

}  // namespace pucklane::net
