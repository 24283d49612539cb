#include "Replay.h"

#include "LoggedThrow.h"
#include "PointMath.h"

namespace pucklane {

namespace {

// Seconds: some thirty thousand ticks. A puck launched at 6 units a second,
// faster than any throw, on the slickest board stops within 600.
constexpr double kLongestSlide = 600.0;

}  // namespace

Replay::Replay(const GameInfo& record) : record_(record) {
    const ShotLog& log = record_.shotLog();
    usable_ = log.started() && log.throwCount() > 0;
    log.start().applyTo(record_);
    rebuild();
}

// As a board is built from the record: the match restored, the turn set up.
void Replay::rebuild() {
    match_ = Match::fromRecord(record_);
    match_.nextTurn();
}

bool Replay::next(Step& step, MatchEvents* events) {
    const auto& entries = record_.shotLog().entries();
    if (next_ >= entries.size()) {
        return false;
    }
    const ShotLog::Entry& entry = entries[next_++];
    step = Step{};
    if (entry.kind == ShotLog::Entry::Kind::Settings) {
        match_.save(record_);
        entry.settings.applyTo(record_);
        rebuild();
        return true;
    }
    const ShotLog::Throw& shot = entry.shot;
    step.isThrow = true;
    step.puckNum = match_.puckNum();
    step.side = match_.whoseTurn();
    step.puck = shot.puck;
    step.from = BoardPoint{shot.fromX, shot.fromY};
    step.velocity = BoardPoint{shot.velocityX, shot.velocityY};
    step.launchVelocity = step.velocity;
    step.fitsTurn = shot.puck == match_.activePuckIndex();
    step.rest = shot.rest;
    // A launch that would slide for longer than any throw (a file not written
    // by a game) is not run: the replay must end.
    const double slide = magnitudeOfPoint(step.velocity) / match_.friction();
    step.fitsTurn = step.fitsTurn && slide < kLongestSlide;
    if (step.fitsTurn) {
        step.refused = match_.launch(step.from, step.velocity).has_value();
        if (!step.refused) {
            step.launchVelocity = match_.puck(shot.puck).velocity(match_.friction());
            step.ticks = shot.launchClock == ShotLog::Throw::kExactTicks
                             ? match_.runToRest(events)
                             : match_.runToRestFrom(shot.launchClock, events);
            match_.killFoulPucks(events);
            step.endedAsLogged = match_.restState().sameAs(step.rest);
        }
    }
    match_.setRestState(step.rest);
    step.change = match_.nextTurn();
    return true;
}

}  // namespace pucklane
