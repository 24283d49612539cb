#pragma once

#include <memory>
#include <string>

#include "core/RunLoop.h"
#include "net/Transport.h"

namespace pucklane {

// The game's socket to the match server. On the desktop, a Boost.Beast
// WebSocket whose work the game's run loop does a little of every 20 ms (so
// everything stays on the one thread; a few ms of it at most); in the page,
// the browser's own WebSocket, whose events come from the page's loop.
class DeviceTransport final : public net::Transport {
  public:
    explicit DeviceTransport(RunLoop& loop);
    ~DeviceTransport() override;
    DeviceTransport(const DeviceTransport&) = delete;
    DeviceTransport& operator=(const DeviceTransport&) = delete;

    void open(const std::string& url, Handler& handler) override;
    void send(const std::string& text) override;
    void close() override;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace pucklane
