#include "Match.h"

#include <cmath>

#include "Rules.h"
#include "Scoring.h"
#include "record/GameInfo.h"

namespace pucklane {

namespace {

BoardPoint waitingRowPlace(int i, double boardHeight) {
    // Counting from i + 1 keeps puck 0 off the edge at x = 0.
    return BoardPoint{static_cast<float>(static_cast<double>(i + 1) / rules::kWaitingRowSlots),
                      static_cast<float>(boardHeight + rules::kWaitingRowOffset)};
}

}  // namespace

Match::Match() {
    for (int i = 0; i < kPucks; ++i) {
        // Blue owns indices 0 to 3 and Red 4 to 7; activePuckIndex relies on this split.
        pucks_[static_cast<std::size_t>(i)] = PuckBody(i < 4 ? PuckColor::Blue : PuckColor::Red);
    }
}

Match Match::fromRecord(const GameInfo& gi) {
    Match m;
    m.settings_ = MatchSettings::fromRecord(gi);
    m.blueScore_ = 0;
    m.redScore_ = 0;
    m.redTotal_ = gi.redScore();
    m.blueTotal_ = gi.blueScore();
    m.blueStarts_ = gi.blueStarts();

    // Which turns of the round are already played.
    bool played[kPucks] = {};
    // The cap at 7 keeps activePuckIndex within played. With currentPuck 2 and Blue starting, the
    // loop marks pucks 0, 7 and 1, stops at 3, and the decrement below leaves puckNum_ at 2. A
    // negative currentPuck marks none and leaves -1.
    const double lastPlayed = std::fmin(7.0, static_cast<double>(gi.currentPuck()));
    for (m.puckNum_ = 0; static_cast<double>(m.puckNum_) <= lastPlayed; ++m.puckNum_) {
        played[m.activePuckIndex()] = true;
    }
    --m.puckNum_;

    for (int i = 0; i < kPucks; ++i) {
        PuckBody& puck = m.puck(i);
        const double x = gi.getPuckX(i);
        const double y = gi.getPuckY(i);
        // A negative x marks a puck out of play; a value that is not a finite
        // number (a damaged file) is taken the same way rather than letting
        // it into the physics.
        if (x < 0 || !std::isfinite(x) || (played[i] && !std::isfinite(y))) {
            puck.setStatus(PuckStatus::Removed);
        } else if (played[i]) {
            puck.setStatus(PuckStatus::InPlay);
            puck.setLocation(BoardPoint{static_cast<float>(x), static_cast<float>(y)});
            puck.setVelocity(BoardPoint{0.0f, 0.0f});
        } else {
            // Only x comes from the record here, y being the waiting row's, which is why the check
            // above tests y for played pucks alone.
            puck.setStatus(PuckStatus::Waiting);
            puck.setLocation(
                BoardPoint{static_cast<float>(x),
                           static_cast<float>(m.boardHeight() + rules::kWaitingRowOffset)});
            puck.setVelocity(BoardPoint{0.0f, 0.0f});
        }
    }
    // The record holds totals only, so the round's scores are recounted from the positions.
    m.updateScores();
    return m;
}

void Match::save(GameInfo& gi) const {
    // The turn in progress counts as unplayed: saved at puckNum_ 3, the match loads at 2 with that
    // turn's puck waiting again.
    gi.setCurrentPuck(puckNum_ - 1);
    gi.setBlueStarts(blueStarts_);
    gi.setBlueScore(blueTotal_);
    gi.setRedScore(redTotal_);
    for (int i = 0; i < kPucks; ++i) {
        const PuckBody& p = puck(i);
        if (p.status() == PuckStatus::Removed) {
            gi.setPuckX(i, -1.0);
        } else {
            gi.setPuckX(i, static_cast<double>(p.location().x));
            gi.setPuckY(i, static_cast<double>(p.location().y));
        }
    }
}

// Turns and rounds

int Match::activePuckIndex() const {
    // Blue's pucks go up from 0 and Red's down from 7: with Blue starting, turns 0 to 3 use pucks
    // 0, 7, 1 and 6.
    return whoseTurn() == PuckColor::Red ? 7 - puckNum_ / 2 : puckNum_ / 2;
}

PuckColor Match::whoseTurn() const {
    const bool odd = puckNum_ % 2 == 1;  // a negative puckNum is never odd
    return blueStarts_ == odd ? PuckColor::Red : PuckColor::Blue;
}

void Match::placeActivePuck() {
    PuckBody& p = puck(activePuckIndex());
    p.setStatus(PuckStatus::InPlay);
    p.setLocation(BoardPoint{static_cast<float>(rules::kStartX),
                             static_cast<float>(boardHeight() - rules::kStartInset)});
}

Match::TurnChange Match::nextTurn() {
    advanceTurn();
    TurnChange change;
    if (puckNum_ > 7) {
        change = endRound();
        // Asked after endRound has added the round to the totals. change already holds the final
        // totals, so startNewMatch may clear them.
        if (matchOver()) {
            change.matchEnded = true;
            change.nextBlueStarts = true;
            startNewMatch();
        }
        // endRound left puckNum_ at -1, so the new round needs its own advance before a puck is
        // placed.
        advanceTurn();
    }
    placeActivePuck();
    return change;
}

Match::TurnChange Match::endRound() {
    puckNum_ = -1;
    for (int i = 0; i < kPucks; ++i) {
        PuckBody& p = puck(i);
        p.setStatus(PuckStatus::Waiting);
        p.setLocation(waitingRowPlace(i, boardHeight()));
        p.setVelocity(BoardPoint{0.0f, 0.0f});
        points_[static_cast<std::size_t>(i)] = 0;
    }
    // The colour with points starts the next round; a round without points passes the start to the
    // other colour.
    if (blueScore_ > 0) {
        blueStarts_ = true;
    } else if (redScore_ != 0) {
        blueStarts_ = false;
    } else {
        blueStarts_ = !blueStarts_;
    }
    TurnChange change;
    change.roundEnded = true;
    // Copied before the scores are cleared below.
    change.roundBlue = blueScore_;
    change.roundRed = redScore_;
    redTotal_ = saturatingAdd(redTotal_, redScore_);
    redScore_ = 0;
    blueTotal_ = saturatingAdd(blueTotal_, blueScore_);
    blueScore_ = 0;
    change.blueTotal = blueTotal_;
    change.redTotal = redTotal_;
    change.nextBlueStarts = blueStarts_;
    return change;
}

void Match::startNewMatch() {
    blueTotal_ = 0;
    redTotal_ = 0;
    blueScore_ = 0;
    redScore_ = 0;
    blueStarts_ = true;
}

// A throw

std::optional<ThrowRefusal> Match::refusal() const {
    const PuckBody& p = puck(activePuckIndex());
    const BoardPoint v = p.velocity(friction());
    // Throws run towards smaller y, so a v.y above the bound is too slow. This test comes first,
    // so a throw that fails both reports TooSlow.
    if (static_cast<double>(v.y) > rules::kLaunchFactor * friction() * friction()) {
        return ThrowRefusal::TooSlow;
    }
    if (static_cast<double>(p.location().y) < rules::kReleaseLine) {
        return ThrowRefusal::AcrossFoulLine;
    }
    return std::nullopt;
}

std::optional<ThrowRefusal> Match::launch(BoardPoint from, BoardPoint velocity) {
    PuckBody& p = puck(activePuckIndex());
    // refusal reads the throw from the puck itself, so both values must be in place before it is
    // called.
    p.setLocation(from);
    p.setVelocity(velocity);
    const std::optional<ThrowRefusal> why = refusal();
    if (why) {  // the turn is set up again, the puck at rest on the start spot
        placeActivePuck();
        // placeActivePuck sets status and location but leaves the refused velocity in place.
        p.setVelocity(BoardPoint{0.0f, 0.0f});
    }
    return why;
}

int Match::runToRest(MatchEvents* events, int maxTicks) {
    int ticks = 0;
    while (ticks < maxTicks && !isAnimationFinished()) {
        tick(rules::kAnimationTick, events);
        ++ticks;
    }
    return ticks;
}

int Match::runToRestFrom(double clock, MatchEvents* events) {
    int ticks = 0;
    double last = clock;
    while (!isAnimationFinished()) {
        const double now = last + rules::kAnimationTick;
        // The step is the difference of two rounded clock values, so at a large clock it can
        // differ from kAnimationTick in its last bits. Passing the constant instead could change
        // the path.
        tick(now - last, events);
        last = now;
        ++ticks;
    }
    return ticks;
}

void Match::tick(double dt, MatchEvents* events) {
    advanceWithContacts(dt, events);
    applyEdges(events);
    // Comes last, so that the scores reflect what contacts and edges have done in this tick.
    updateScores();
}

bool Match::isAnimationFinished() const {
    for (const PuckBody& p : pucks_) {
        if (p.isMoving(friction())) {
            return false;
        }
    }
    return true;
}

void Match::advanceTime(double dt) {
    const double f = friction();
    for (PuckBody& p : pucks_) {
        if (p.status() == PuckStatus::InPlay) {
            p.advanceTime(dt, f);
        }
    }
}

// Rest states

Match::RestState Match::restState() const {
    RestState s;
    for (std::size_t i = 0; i < pucks_.size(); ++i) {
        const BoardPoint at = pucks_[i].location();
        s.pucks[i] = PuckRest{at.x, at.y, static_cast<int>(pucks_[i].status())};
    }
    s.blueScore = blueScore_;
    s.redScore = redScore_;
    s.blueTotal = blueTotal_;
    s.redTotal = redTotal_;
    return s;
}

void Match::setRestState(const RestState& state) {
    for (std::size_t i = 0; i < pucks_.size(); ++i) {
        PuckBody& p = pucks_[i];
        const PuckRest& at = state.pucks[i];
        p.setStatus(static_cast<PuckStatus>(at.status));
        if (p.status() == PuckStatus::Waiting || p.status() == PuckStatus::InPlay) {
            p.setLocation(BoardPoint{at.x, at.y});
            p.setVelocity(BoardPoint{0.0f, 0.0f});
        }
    }
    updateScores();
    blueScore_ = state.blueScore;
    redScore_ = state.redScore;
    blueTotal_ = state.blueTotal;
    redTotal_ = state.redTotal;
}

}  // namespace pucklane
