#include "OnlineMatch.h"

#include <cmath>

#include "engine/LoggedThrow.h"
#include "engine/MatchSettings.h"
#include "engine/Rules.h"
#include "record/GameInfo.h"

namespace pucklane::net {

namespace {

constexpr double kSlack = 0.2;  // how far past the board's sides or near end a launch may start

bool finite(BoardPoint p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// The fastest launch the computer can make on this board, with a margin; a
// drag or the keyboard's full strength that fast slides several boards past
// the far end already. The computer aims from 0.4 short of the near end at
// targets up to 5 beyond the far end and 0.45 across, each spoiled by a normal
// draw at its noise (at most 1.2 * 0.999 + 0.01): the target by 0.5 and 1.5
// times it, the launch point by 0.1 and 0.05 times it. A draw of the polar
// method on its 2^31 - 1 steps is at most sqrt(-2 ln(2 / (2^31 - 1)^2)),
// about 9.2, long. It launches at sqrt(2 * friction * distance).
double fastestLaunch(double friction, double boardHeight) {
    constexpr double kSteps = 2147483647.0;
    constexpr double kNoise = 1.2 * (1.0 - 0.001) + 0.01;
    constexpr double kMargin = 1.1;
    const double draw = std::sqrt(-2.0 * std::log(2.0 / (kSteps * kSteps)));
    const double aimed = std::hypot(0.95 - 0.1, boardHeight - rules::kStartInset + 5.0);
    const double spoiled = aimed + (1.5 + 0.1) * kNoise * draw;
    return kMargin * std::sqrt(2.0 * friction * spoiled);
}

const char* refusalText(ThrowRefusal why) {
    switch (why) {
        case ThrowRefusal::TooSlow:
            return "the launch is too slow to count";
        case ThrowRefusal::AcrossFoulLine:
            return "the launch point is not behind the release line";
    }
    return "the rules refuse the launch";
}

}  // namespace

OnlineMatch::OnlineMatch(const RoomSettings& settings) : settings_(settings) {
    GameInfo gi;
    writeSettings(gi);
    engine_.setSettings(MatchSettings::fromRecord(gi));
    engine_.endRound();  // every puck in the waiting row, Blue to open
    engine_ = build(fields());
}

void OnlineMatch::writeSettings(GameInfo& gi) const {
    gi.setBoardHeight(settings_.boardLength);
    gi.setFriction(settings_.friction);
    gi.setElasticity(settings_.bounciness);
    gi.setGamePoints(settings_.target);
    gi.setBumpers(settings_.bumpers);
}

PuckColor OnlineMatch::side() const {
    Match next = engine_;
    next.advanceTurn();
    return next.whoseTurn();
}

int OnlineMatch::puck() const {
    Match next = engine_;
    next.advanceTurn();
    return next.activePuckIndex();
}

std::string OnlineMatch::throwPuck(int thrown, BoardPoint from, BoardPoint velocity, Throw* out) {
    if (phase_ != Phase::Launch) {
        return "no throw is due now";
    }
    Match m = engine_;
    m.nextTurn();
    if (thrown != m.activePuckIndex()) {
        return "puck " + std::to_string(thrown) + " is not the one to throw";
    }
    if (!finite(from) || !finite(velocity)) {
        return "numbers must be finite";
    }
    const double x = static_cast<double>(from.x);
    if (x < -kSlack || x > 1.0 + kSlack || static_cast<double>(from.y) > boardHeight() + kSlack) {
        return "the launch point is not on the board";
    }
    if (std::hypot(static_cast<double>(velocity.x), static_cast<double>(velocity.y)) >
        fastestLaunch(m.friction(), m.boardHeight())) {
        return "the launch is faster than any throw";
    }
    Throw t;
    t.match = match_;
    t.round = round_;
    t.turn = m.puckNum();
    t.side = m.whoseTurn();
    t.puck = thrown;
    t.from = from;
    t.velocity = velocity;
    if (const std::optional<ThrowRefusal> why = m.launch(from, velocity)) {
        return refusalText(*why);
    }
    t.ticks = m.runToRest(nullptr, kMaxTicks);
    if (!m.isAnimationFinished()) {
        return "the pucks would slide longer than any throw";
    }
    m.killFoulPucks();
    t.rest = m.restState();
    if (m.puckNum() >= 7) {
        const Match::TurnChange change = m.endRound();
        t.roundClosed = true;
        t.roundBlueTotal = change.blueTotal;
        t.roundRedTotal = change.redTotal;
        t.nextBlueStarts = change.nextBlueStarts;
        t.matchEnded = m.matchOver();
    }
    // As every device builds it from the state: the same match, however
    // it was reached.
    engine_ = m;
    Fields f = fields();
    if (t.roundClosed && !t.matchEnded) f.round += 1;
    if (t.matchEnded) f.phase = Phase::Over;
    engine_ = build(f);
    round_ = f.round;
    phase_ = f.phase;
    if (out != nullptr) *out = t;
    return {};
}

std::optional<OnlineMatch::Throw> OnlineMatch::predict(int thrown, BoardPoint from,
                                                       BoardPoint velocity) const {
    OnlineMatch copy = *this;
    Throw t;
    if (!copy.throwPuck(thrown, from, velocity, &t).empty()) return std::nullopt;
    return t;
}

bool OnlineMatch::requestRematch(int seat) {
    if (phase_ != Phase::Over || seat < 0 || seat > 1) {
        return false;
    }
    rematch_ |= 1 << seat;
    if (rematch_ != 3) {
        return false;
    }
    rematch_ = 0;
    ++match_;
    round_ = 1;
    phase_ = Phase::Launch;
    engine_.startNewMatch();
    engine_ = build(fields());
    return true;
}

void OnlineMatch::concede(int seat) {
    if (phase_ == Phase::Over || seat < 0 || seat > 1) return;
    phase_ = Phase::Over;
    rematch_ = 0;
}

std::unique_ptr<GameInfo> OnlineMatch::toRecord() const {
    return record(fields());
}

std::unique_ptr<GameInfo> OnlineMatch::record(const Fields& f) const {
    auto gi = GameInfo::withDefaults();
    writeSettings(*gi);
    gi->setIsBlueComputer(false);
    gi->setIsRedComputer(false);
    gi->setCurrentPuck(f.turn - 1);
    gi->setBlueStarts(f.blueStarts);
    gi->setBlueScore(f.rest.blueTotal);
    gi->setRedScore(f.rest.redTotal);
    for (int i = 0; i < RestState::kPucks; ++i) {
        const PuckRest& p = f.rest.pucks[static_cast<std::size_t>(i)];
        const bool removed = p.status == static_cast<int>(PuckStatus::Removed);
        gi->setPuckX(i, removed ? -1.0 : static_cast<double>(p.x));
        gi->setPuckY(i, removed ? 0.0 : static_cast<double>(p.y));
    }
    return gi;
}

ShotLog::Start OnlineMatch::logStart() const {
    return ShotLog::Start::of(*OnlineMatch(settings_).toRecord());
}

ShotLog::Throw OnlineMatch::logged(const Throw& t) {
    return loggedThrow(t.puck, t.from, t.velocity, ShotLog::Throw::kExactTicks, t.rest);
}

Match OnlineMatch::build(const Fields& f) const {
    const std::unique_ptr<GameInfo> gi = record(f);
    Match m = Match::fromRecord(*gi);
    // A removed puck keeps the place it left play at, as a match played on keeps it.
    for (int i = 0; i < RestState::kPucks; ++i) {
        const PuckRest& p = f.rest.pucks[static_cast<std::size_t>(i)];
        if (p.status == static_cast<int>(PuckStatus::Removed)) {
            m.puck(i).setLocation(BoardPoint{p.x, p.y});
        }
    }
    return m;
}

OnlineMatch::Fields OnlineMatch::fields() const {
    Fields f;
    f.match = match_;
    f.round = round_;
    f.turn = turn();
    f.phase = phase_;
    f.blueStarts = engine_.blueStarts();
    f.rematch = rematch_;
    f.rest = engine_.restState();
    return f;
}

bool OnlineMatch::restore(const Fields& f) {
    if (f.match < 1 || f.round < 1 || f.turn < 0 || f.turn > 7 || f.rest.blueTotal < 0 ||
        f.rest.redTotal < 0 || f.rest.blueScore < 0 || f.rest.redScore < 0 || f.rematch < 0 ||
        f.rematch > 3) {
        return false;
    }
    for (const PuckRest& p : f.rest.pucks) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || p.status < 0 || p.status > 2) {
            return false;
        }
    }
    // The engine's own match of those fields must hold them all: each
    // puck's status fits the turn, the scores are the pucks'.
    const Match m = build(f);
    if (!m.restState().sameAs(f.rest) || m.blueStarts() != f.blueStarts) {
        return false;
    }
    engine_ = m;
    match_ = f.match;
    round_ = f.round;
    phase_ = f.phase;
    rematch_ = f.rematch;
    return true;
}

}  // namespace pucklane::net
