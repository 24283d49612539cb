#pragma once

#include <memory>

#include "engine/Types.h"
#include "record/GameInfo.h"
#include "record/ShotLog.h"

namespace pucklane {

namespace net {
class OnlineMatch;
}

// The shot log of an online match as this device holds it, in the saved
// game's format: begun at the match as it stood at the first throw this
// device took from the server, then every throw the server took, worked out
// in exact ticks on the match before it, as every device and the server work
// it out. A throw that does not follow on from the last one logged (this
// device missed some) begins the log afresh. "Watch again" and "Share" play
// the finished match from it.
class OnlineMatchLog {
  public:
    // `before`: the match waiting on the throw of its turn's puck.
    void thrown(const net::OnlineMatch& before, BoardPoint from, BoardPoint velocity);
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
