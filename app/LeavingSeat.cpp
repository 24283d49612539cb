#include "app/LeavingSeat.h"

#include <limits>

namespace pucklane {

LeavingSeat::LeavingSeat(std::unique_ptr<net::Transport> transport, RunLoop& loop,
                         const std::string& server, const std::string& room,
                         const std::string& token, std::int64_t seen, Ending ending)
    : loop_(loop), transport_(std::move(transport)), ending_(ending) {
    net::ClientSession::Listener& listener = *this;
    session_ = std::make_unique<net::ClientSession>(*transport_, loop_, server, room, listener);
    session_->setGiveUpAfter(std::numeric_limits<double>::infinity());
    session_->resume(token, seen);
}

LeavingSeat::~LeavingSeat() {
    loop_.invalidateTimer(closeTimer_);
    session_.reset();
    transport_.reset();
}

void LeavingSeat::welcomed() {
    // Numbered after the seat's last message, which the welcome says; a
    // reconnect sends it again by itself.
    if (sent_) return;
    sent_ = true;
    if (ending_ == Ending::Resign) {
        session_->sendResign();
    } else {
        session_->sendLeave();
    }
}

void LeavingSeat::eventReceived(const net::ServerMessage& event) {
    // A resign is done once the match is over, whatever ended it.
    const bool over = ending_ == Ending::Resign && session_->match() &&
                      session_->match()->phase() == net::OnlineMatch::Phase::Over;
    if ((event.event.kind != net::Event::Kind::Left && !over) || done_) return;
    finish();
}

void LeavingSeat::refused(const std::string&, const std::string&) {
    finish();  // nothing to resign: the match is over already
}

void LeavingSeat::finish() {
    if (done_) return;
    done_ = true;
    // Closed from the run loop, outside the socket's own call.
    closeTimer_ = loop_.scheduleTimer(0.0, false, [this] {
        closeTimer_ = 0;
        session_->close();
    });
}

void LeavingSeat::failed(const std::string&, const std::string&) {
    done_ = true;  // the room is gone or closed already; the session has stopped
}

}  // namespace pucklane
