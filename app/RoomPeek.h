#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/RunLoop.h"
#include "net/ClientSession.h"
#include "net/Transport.h"

namespace pucklane {

// A look at a room this device holds a seat in but isn't playing now: a
// watcher's socket that takes the welcome (the match as it stands and the
// turn's deadline), tells it, and closes, so that the list of matches says
// whose turn it is. It gives up at the first failure; the list keeps what
// it had.
class RoomPeek final : private net::ClientSession::Listener {
  public:
    using Seen = std::function<void(const net::OnlineMatch& match, std::int64_t turnDeadline)>;
    RoomPeek(std::unique_ptr<net::Transport> transport, RunLoop& loop, const std::string& server,
             const std::string& room, Seen seen);
    ~RoomPeek() override;
    RoomPeek(const RoomPeek&) = delete;
    RoomPeek& operator=(const RoomPeek&) = delete;

    // Told or given up: the peek may go.
    bool isDone() const { return done_; }

  private:
    void welcomed() override;
    void eventReceived(const net::ServerMessage&) override {}
    void failed(const std::string& code, const std::string& message) override;
    void finish();

    RunLoop& loop_;
    std::unique_ptr<net::Transport> transport_;
    std::unique_ptr<net::ClientSession> session_;
    Seen seen_;
    bool done_ = false;
    TimerId closeTimer_ = 0;
};

}  // namespace pucklane
