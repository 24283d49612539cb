#include "app/OnlineMatchLog.h"

#include "engine/LoggedThrow.h"

namespace pucklane {

void OnlineMatchLog::thrown(const net::OnlineMatch& before, const net::OnlineMatch::Throw& shot) {
    std::unique_ptr<GameInfo> record = before.toRecord();
    ShotLog log = last_ ? last_->shotLog() : ShotLog();
    if (!log.started() || !log.fits(*record, nullptr) || log.full()) {
        log.begin(ShotLog::Start::of(*record));
    }
    const ShotLog::Settings settings = ShotLog::Settings::of(*record);
    if (!(log.currentSettings() == settings)) log.append(settings);
    log.append(
        loggedThrow(shot.puck, shot.from, shot.velocity, ShotLog::Throw::kExactTicks, shot.rest));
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
