#pragma once

#include <memory>

#include "net/OnlineMatch.h"
#include "record/GameInfo.h"
#include "record/ShotLog.h"

namespace pucklane {

// The shot log of an online match as this device holds it, in the saved
// game's format: begun at the match as it stood at the first throw this
// device took from the server, then every throw the server worked out (in
// exact ticks, as every device works it out too). A throw that does not follow on from the last one
// logged (this device missed some) begins the log afresh. "Watch again" and "Share" play the
// finished match from it.
class OnlineMatchLog {
  public:
    // `shot`, the server's throw, was made on `before`.
    void thrown(const net::OnlineMatch& before, const net::OnlineMatch::Throw& shot);
    // A new match: nothing logged.
    void clear();
    const ShotLog& log() const { return last_ ? last_->shotLog() : empty_; }
    // The finished match with its log, closed at `blueTotal` to `redTotal`,
    // as a local match is kept; null when nothing was logged.
    std::unique_ptr<GameInfo> finished(int blueTotal, int redTotal) const;

  private:
    std::unique_ptr<GameInfo> last_;  // the match before the last throw, holding the log
    ShotLog empty_;
};

}  // namespace pucklane
