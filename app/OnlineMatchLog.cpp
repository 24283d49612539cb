#include "app/OnlineMatchLog.h"

#include "engine/ExactThrow.h"
#include "engine/LoggedThrow.h"
#include "engine/Match.h"
#include "net/OnlineMatch.h"

namespace pucklane {

void OnlineMatchLog::thrown(const net::OnlineMatch& before, BoardPoint from, BoardPoint velocity) {
    std::unique_ptr<GameInfo> record = before.toRecord();
    ShotLog log = last_ ? last_->shotLog() : ShotLog();
    if (!log.started() || !log.fits(*record, nullptr) || log.full()) {
        log.begin(ShotLog::Start::of(*record));
    }
    const ShotLog::Settings settings = ShotLog::Settings::of(*record);
    if (!(log.currentSettings() == settings)) log.append(settings);
    Match match = Match::fromRecord(*record);
    match.nextTurn();
    const int puck = match.activePuckIndex();
    if (match.launch(from, velocity)) return;  // not a throw the rules take: the server's refusal
    ShotLog::Throw shot = loggedThrow(puck, from, velocity, 0.0, ExactThrow(match).rest());
    shot.exactTicks = true;
    log.append(shot);
    record->shotLog() = std::move(log);
    last_ = std::move(record);
}

void OnlineMatchLog::clear() {
    last_.reset();
}

std::unique_ptr<GameInfo> OnlineMatchLog::finished(int blueTotal, int redTotal) const {
    if (!last_ || last_->shotLog().throwCount() == 0) return nullptr;
    auto record = std::make_unique<GameInfo>(*last_);
    record->setCurrentPuck(-1);
    record->setBlueScore(blueTotal);
    record->setRedScore(redTotal);
    return record;
}

}  // namespace pucklane
