#pragma once

#include <string>

namespace pucklane::net {

// A message socket to the server: one WebSocket carrying text frames. The
// native build has BeastTransport; the page gives the browser's WebSocket
// the same face. Callbacks come on the owner's thread from its own loop,
// one at a time, never from inside open, send or close.
class Transport {
  public:
    class Handler {
      public:
        virtual ~Handler() = default;
        virtual void opened() = 0;
        virtual void received(const std::string& text) = 0;
        // The socket is gone (or never opened); `why` is for people.
        virtual void closed(const std::string& why) = 0;
    };

    virtual ~Transport() = default;
    // Connects to `url` (ws://HOST:PORT/PATH or wss://); any socket before
    // is dropped first and reports nothing more.
    virtual void open(const std::string& url, Handler& handler) = 0;
    // Queues a text frame; dropped when the socket is not open.
    virtual void send(const std::string& text) = 0;
    // Drops the socket; no callback follows.
    virtual void close() = 0;
};

}  // namespace pucklane::net
