#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/RunLoop.h"
#include "net/ClientSession.h"
#include "net/Transport.h"

namespace pucklane {

// A seat being given up: it is taken back on a socket of its own (the
// match's session goes with the match on screen) and says leave, so that the
// server ends the room for both players, or resign, so that the friend wins
// the match. It keeps trying for as long as the server is away, until the
// server has it or the room is gone, or it is dropped.
class LeavingSeat final : private net::ClientSession::Listener {
  public:
    enum class Ending { Leave, Resign };
    // `seen`: the last event of the room the seat had.
    LeavingSeat(std::unique_ptr<net::Transport> transport, RunLoop& loop, const std::string& server,
                const std::string& room, const std::string& token, std::int64_t seen,
                Ending ending = Ending::Leave);
    ~LeavingSeat() override;
    LeavingSeat(const LeavingSeat&) = delete;
    LeavingSeat& operator=(const LeavingSeat&) = delete;

    // The server has the leave, or there is no seat to leave any more.
    bool isDone() const { return done_; }

  private:
    void welcomed() override;
    void eventReceived(const net::ServerMessage& event) override;
    void failed(const std::string& code, const std::string& message) override;
    void refused(const std::string& code, const std::string& message) override;
    void finish();

    RunLoop& loop_;
    std::unique_ptr<net::Transport> transport_;
    std::unique_ptr<net::ClientSession> session_;
    Ending ending_;
    bool sent_ = false;
    bool done_ = false;
    TimerId closeTimer_ = 0;
};

}  // namespace pucklane
