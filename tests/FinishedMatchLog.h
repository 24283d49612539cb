#pragma once

#include "engine/LoggedThrow.h"
#include "engine/Match.h"
#include "record/GameInfo.h"
#include "record/ShotLog.h"

namespace pucklane {

// The shot log of a whole match to 11, played on the engine with throws
// that vary by turn, each logged as the board logs it. Deterministic.
inline ShotLog finishedMatchLog() {
    GameInfo record;
    record.setGamePoints(11);
    ShotLog log;
    log.begin(ShotLog::Start::of(record));
    Match match = Match::fromRecord(record);
    match.nextTurn();
    double clock = 10.0;
    for (int n = 0; n < 400; ++n) {
        const int i = match.activePuckIndex();
        const float sideways = static_cast<float>((n * 7) % 11 - 5) * 0.09f;
        const float speed = -3.0f - static_cast<float>((n * 5) % 7) * 0.1f;
        const BoardPoint from{0.5f + sideways * 0.3f, 5.57f};
        const BoardPoint velocity{sideways * -0.8f, speed};
        if (match.launch(from, velocity).has_value()) continue;
        const int ticks = match.runToRestFrom(clock);
        match.killFoulPucks();
        log.append(loggedThrow(i, from, velocity, clock, match.restState()));
        clock += 0.02 * ticks + 1.0;
        if (match.nextTurn().matchEnded) break;
    }
    return log;
}

}  // namespace pucklane
