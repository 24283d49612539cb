#include "app/RoomPeek.h"

namespace pucklane {

namespace {
// A room that doesn't answer in this long keeps what the list had.
constexpr double kGiveUpAfter = 10.0;
}  // namespace

RoomPeek::RoomPeek(std::unique_ptr<net::Transport> transport, RunLoop& loop,
                   const std::string& server, const std::string& room, Seen seen)
    : loop_(loop), transport_(std::move(transport)), seen_(std::move(seen)) {
    net::ClientSession::Listener& listener = *this;
    session_ = std::make_unique<net::ClientSession>(*transport_, loop_, server, room, listener);
    session_->setGiveUpAfter(kGiveUpAfter);
    session_->watch();
}

RoomPeek::~RoomPeek() {
    loop_.invalidateTimer(closeTimer_);
    session_.reset();
    transport_.reset();
}

void RoomPeek::welcomed() {
    if (done_) return;
    if (session_->match()) seen_(*session_->match(), session_->turnDeadline());
    finish();
}

void RoomPeek::failed(const std::string&, const std::string&) {
    done_ = true;  // the session has stopped
}

void RoomPeek::finish() {
    done_ = true;
    // Closed from the run loop, outside the socket's own call.
    closeTimer_ = loop_.scheduleTimer(0.0, false, [this] {
        closeTimer_ = 0;
        session_->close();
    });
}

}  // namespace pucklane
