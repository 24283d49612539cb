#include "Match.h"

#include <cmath>

#include "Collision.h"
#include "PointMath.h"
#include "Rules.h"
#include "Scoring.h"
#include "record/GameInfo.h"

namespace pucklane {

namespace {

// Contacts resolved in a row without consuming any time before the loop
// treats the pucks involved as resting against each other. Play never comes
// near it; it only bounds a loop that would otherwise not end.
constexpr int kZeroTimeContactBudget = 1000;

bool sameBits(float a, float b) {
    // Bitwise, so that -0.0 and 0.0 count as different states.
    return std::signbit(a) == std::signbit(b) && a == b;
}

bool sameBits(BoardPoint a, BoardPoint b) {
    return sameBits(a.x, b.x) && sameBits(a.y, b.y);
}

BoardPoint waitingRowPlace(int i, double boardHeight) {
    return BoardPoint{static_cast<float>(static_cast<double>(i + 1) / rules::kWaitingRowSlots),
                      static_cast<float>(boardHeight + rules::kWaitingRowOffset)};
}

}  // namespace

bool Match::RestState::sameAs(const RestState& other) const {
    for (std::size_t i = 0; i < location.size(); ++i) {
        if (!sameBits(location[i], other.location[i]) || status[i] != other.status[i]) {
            return false;
        }
    }
    return blueScore == other.blueScore && redScore == other.redScore &&
           blueTotal == other.blueTotal && redTotal == other.redTotal;
}

Match::Match() {
    for (int i = 0; i < kPucks; ++i) {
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
            puck.setStatus(PuckStatus::Waiting);
            puck.setLocation(
                BoardPoint{static_cast<float>(x),
                           static_cast<float>(m.boardHeight() + rules::kWaitingRowOffset)});
            puck.setVelocity(BoardPoint{0.0f, 0.0f});
        }
    }
    m.updateScores();
    return m;
}

void Match::save(GameInfo& gi) const {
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
        if (matchOver()) {
            change.matchEnded = true;
            change.finalBlue = blueTotal_;
            change.finalRed = redTotal_;
            startNewMatch();
        }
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
    if (blueScore_ > 0) {
        blueStarts_ = true;
    } else if (redScore_ != 0) {
        blueStarts_ = false;
    } else {
        blueStarts_ = !blueStarts_;
    }
    TurnChange change;
    change.roundEnded = true;
    change.roundBlue = blueScore_;
    change.roundRed = redScore_;
    redTotal_ = saturatingAdd(redTotal_, redScore_);
    redScore_ = 0;
    blueTotal_ = saturatingAdd(blueTotal_, blueScore_);
    blueScore_ = 0;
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
    p.setLocation(from);
    p.setVelocity(velocity);
    const std::optional<ThrowRefusal> why = refusal();
    if (why) {  // the turn is set up again, the puck at rest on the start spot
        placeActivePuck();
        p.setVelocity(BoardPoint{0.0f, 0.0f});
    }
    return why;
}

int Match::runToRest(MatchEvents* events) {
    int ticks = 0;
    while (!isAnimationFinished()) {
        tick(rules::kAnimationTick, events);
        ++ticks;
    }
    return ticks;
}

void Match::tick(double dt, MatchEvents* events) {
    advanceWithContacts(dt, events);
    applyEdges(events);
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

// The contact solver

Match::ContactPair Match::findContact(std::uint64_t excluded) const {
    for (int i = 0; i < kPucks; ++i) {
        for (int j = i + 1; j < kPucks; ++j) {
            const PuckBody& a = puck(i);
            const PuckBody& b = puck(j);
            if (a.status() != PuckStatus::InPlay || b.status() != PuckStatus::InPlay ||
                (excluded & pairBit(i, j)) != 0) {
                continue;
            }
            const double dx = static_cast<double>(a.location().x - b.location().x);
            const double dy = static_cast<double>(a.location().y - b.location().y);
            if (dx * dx + dy * dy < rules::kContactDistanceSq) {
                return ContactPair{i, j};
            }
        }
    }
    return ContactPair{};
}

BoardPoint Match::anyCollisions() const {
    const ContactPair c = findContact(0);
    return BoardPoint{static_cast<float>(c.i), static_cast<float>(c.j)};
}

void Match::collidePucks(int a, int b) {
    PuckBody& pa = puck(a);
    PuckBody& pb = puck(b);
    const double f = friction();
    BoardPoint va;
    BoardPoint vb;
    contactVelocities(pa.location(), pa.velocity(f), pb.location(), pb.velocity(f), elasticity(),
                      va, vb);
    pa.setVelocity(va);
    pb.setVelocity(vb);
}

// Pairs that already overlap and are not closing. They are left out of the
// contact test: colliding them again would only turn them back toward each
// other, and letting them answer first would hide every other contact.
// Play resolves contacts before pucks overlap, so in play this set is empty.
std::uint64_t Match::overlappingNotClosing() const {
    const double f = friction();
    std::uint64_t pairs = 0;
    for (int i = 0; i < kPucks; ++i) {
        for (int j = i + 1; j < kPucks; ++j) {
            const PuckBody& a = puck(i);
            const PuckBody& b = puck(j);
            if (a.status() != PuckStatus::InPlay || b.status() != PuckStatus::InPlay) {
                continue;
            }
            const BoardPoint pa = a.location();
            const BoardPoint pb = b.location();
            const double dx = static_cast<double>(pa.x - pb.x);
            const double dy = static_cast<double>(pa.y - pb.y);
            if (dx * dx + dy * dy >= rules::kContactDistanceSq) {
                continue;
            }
            const BoardPoint va = a.velocity(f);
            const BoardPoint vb = b.velocity(f);
            const double closing =
                (static_cast<double>(va.x) - vb.x) * dx + (static_cast<double>(va.y) - vb.y) * dy;
            if (closing >= 0.0) {
                pairs |= pairBit(i, j);
            }
        }
    }
    return pairs;
}

// Advances the pucks by dt, resolving each contact just before it happens.
// Contacts are found by bisection in time down to the contact tolerance.
//
// Two guards keep the loop finite where it would otherwise make no progress;
// neither engages while every contact consumes time or changes something:
// - pairs that overlap at the start of a sub-step without closing are not
//   tested (see overlappingNotClosing);
// - pucks pressed together by friction (slow, low-bounce slides) can touch
//   again within the tolerance of every contact, so the contact resolves at
//   the sub-step's start and no time passes. When the same pair comes back
//   at once and the collision no longer changes its velocities, or when
//   contacts have consumed no time kZeroTimeContactBudget times in a row,
//   the pairs involved are taken to rest against each other until time moves
//   on again.
void Match::advanceWithContacts(double dt, MatchEvents* events) {
    const double f = friction();
    double remaining = dt;
    std::uint64_t resting = 0;        // pairs set aside until time moves on
    std::uint64_t zeroTimePairs = 0;  // pairs met since time last moved on
    int zeroTimeRun = 0;
    int lastZeroPair = -1;
    while (remaining > 0) {
        const std::uint64_t excluded = resting | overlappingNotClosing();
        advanceTime(remaining);
        ContactPair c = findContact(excluded);
        if (c.i < 0) {
            remaining = 0;
            break;
        }
        double lo = 0.0;
        double hi = remaining;
        double cur = remaining;
        while (hi - lo > rules::kContactTolerance) {
            const double mid = (lo + hi) * 0.5;
            advanceTime(mid - cur);
            cur = mid;
            const ContactPair probe = findContact(excluded);
            if (probe.i < 0) {
                lo = mid;
            } else {
                hi = mid;
                c = probe;
            }
        }
        if (cur == hi) {
            advanceTime(lo - cur);
            cur = lo;
        }
        const int i = c.i;
        const int j = c.j;
        const BoardPoint va = puck(i).velocity(f);
        const BoardPoint vb = puck(j).velocity(f);
        collidePucks(i, j);
        if (events != nullptr) {
            reportContact(*events, i, j, va, vb);
        }

        if (cur > 0.0) {
            resting = 0;
            zeroTimePairs = 0;
            zeroTimeRun = 0;
            lastZeroPair = -1;
        } else {
            const int pair = i * 8 + j;
            const bool unchanged =
                sameBits(puck(i).velocity(f), va) && sameBits(puck(j).velocity(f), vb);
            zeroTimePairs |= pairBit(i, j);
            if (pair == lastZeroPair && unchanged) {
                resting |= pairBit(i, j);
            }
            if (++zeroTimeRun >= kZeroTimeContactBudget) {
                resting |= zeroTimePairs;
                zeroTimeRun = 0;
            }
            lastZeroPair = pair;
        }
        remaining = remaining - cur;
    }
}

void Match::reportContact(MatchEvents& events, int i, int j, BoardPoint va, BoardPoint vb) const {
    const BoardPoint pa = puck(i).location();
    const BoardPoint pb = puck(j).location();
    const double dx = static_cast<double>(pa.x) - static_cast<double>(pb.x);
    const double dy = static_cast<double>(pa.y) - static_cast<double>(pb.y);
    const double d = std::sqrt(dx * dx + dy * dy);
    double approach = 0.0;
    if (d > 0.0) {
        const double rvx = static_cast<double>(va.x) - static_cast<double>(vb.x);
        const double rvy = static_cast<double>(va.y) - static_cast<double>(vb.y);
        approach = -(rvx * dx + rvy * dy) / d;
    }
    events.pucksCollided(i, j, approach);
}

// The board's edges

void Match::applyEdges(MatchEvents* events) {
    const double f = friction();
    for (int i = 0; i < kPucks; ++i) {
        PuckBody& p = puck(i);
        if (p.status() != PuckStatus::InPlay) {
            continue;
        }
        const BoardPoint at = p.location();
        const double x = static_cast<double>(at.x);
        const double y = static_cast<double>(at.y);
        if (bumpersOn()) {
            BoardPoint v = p.velocity(f);
            const BoardPoint before = v;
            if (x < 0) {
                v.x = std::fabs(v.x);
                p.setVelocity(v);
            }
            if (x > 1) {
                v.x = -std::fabs(v.x);
                p.setVelocity(v);
            }
            if (y < 0) {
                v.y = std::fabs(v.y);
                p.setVelocity(v);
            }
            if (y > boardHeight()) {
                v.y = -std::fabs(v.y);
                p.setVelocity(v);
            }
            if (events != nullptr) {
                reportBounces(*events, i, at, before);
            }
        } else if (x < 0 || x > 1 || y < 0 || y > boardHeight()) {
            const BoardPoint dir = p.unitDir();
            p.setStatus(PuckStatus::Removed);
            if (events != nullptr) {
                reportExit(*events, i, at, dir);
            }
        }
    }
}

// A bounce is reported only for a component that was heading out: a puck
// still beyond an edge on its way back in is not turned again.
void Match::reportBounces(MatchEvents& events, int index, BoardPoint p, BoardPoint v) const {
    const struct {
        bool beyond;
        double outward;  // the velocity component away from the board
        BoardEdge edge;
    } edges[] = {
        {p.x < 0, -static_cast<double>(v.x), BoardEdge::Left},
        {p.x > 1, static_cast<double>(v.x), BoardEdge::Right},
        {p.y < 0, -static_cast<double>(v.y), BoardEdge::Far},
        {static_cast<double>(p.y) > boardHeight(), static_cast<double>(v.y), BoardEdge::Near},
    };
    for (const auto& e : edges) {
        if (e.beyond && e.outward > 0.0) {
            events.bumperBounced(index, e.edge, e.outward);
        }
    }
}

// The crossing is found by going back along the puck's line of motion to
// the edge it crossed first (the one furthest back along that line).
void Match::reportExit(MatchEvents& events, int index, BoardPoint p, BoardPoint dir) const {
    const double x = static_cast<double>(p.x);
    const double y = static_cast<double>(p.y);
    const double ux = static_cast<double>(dir.x);
    const double uy = static_cast<double>(dir.y);
    const double h = boardHeight();
    const struct {
        bool beyond;
        double overshoot;  // distance beyond the edge, across it
        double along;      // the unit direction's component across the edge
        BoardEdge edge;
    } edges[] = {
        {x < 0, -x, -ux, BoardEdge::Left},
        {x > 1, x - 1, ux, BoardEdge::Right},
        {y < 0, -y, -uy, BoardEdge::Far},
        {y > h, y - h, uy, BoardEdge::Near},
    };
    BoardEdge edge = BoardEdge::Left;
    double back = -1.0;
    bool alongPath = false;
    for (const auto& e : edges) {
        if (!e.beyond) {
            continue;
        }
        // A puck not moving across the edge (set there at rest) is taken to
        // have crossed straight over it.
        const bool moving = e.along > 0.0;
        const double t = moving ? e.overshoot / e.along : e.overshoot;
        if (t > back) {
            back = t;
            edge = e.edge;
            alongPath = moving && std::isfinite(t);
        }
    }
    const double cx = alongPath ? x - ux * back : x;
    const double cy = alongPath ? y - uy * back : y;
    const BoardPoint where{static_cast<float>(std::fmin(1.0, std::fmax(0.0, cx))),
                           static_cast<float>(std::fmin(h, std::fmax(0.0, cy)))};
    events.puckLeftBoard(index, edge, where);
}

// Scoring and fouls

double Match::frontPos(PuckColor side) const {
    double front = 1000.0;
    for (const PuckBody& p : pucks_) {
        const double y = static_cast<double>(p.location().y);
        if (p.color() == side && p.status() == PuckStatus::InPlay && y < front) {
            front = y;
        }
    }
    return front;
}

void Match::updateScores() {
    const double blueFront = frontPos(PuckColor::Blue);
    const double redFront = frontPos(PuckColor::Red);
    blueScore_ = 0;
    redScore_ = 0;
    const PuckColor leader = blueFront < redFront ? PuckColor::Blue : PuckColor::Red;
    const double limit = std::fmax(blueFront, redFront);
    int& leaderScore = leader == PuckColor::Blue ? blueScore_ : redScore_;
    for (std::size_t i = 0; i < pucks_.size(); ++i) {
        const PuckBody& p = pucks_[i];
        points_[i] = 0;
        if (p.status() != PuckStatus::InPlay) {
            continue;
        }
        const double y = static_cast<double>(p.location().y);
        if (p.color() == leader && y <= limit) {
            points_[i] = zonePoints(y);
        }
        leaderScore += points_[i];
    }
}

void Match::killFoulPucks(MatchEvents* events) {
    for (int i = 0; i < kPucks; ++i) {
        PuckBody& p = puck(i);
        const BoardPoint where = p.location();
        if (p.status() == PuckStatus::InPlay &&
            static_cast<double>(where.y) > rules::kFoulThreshold) {
            p.setStatus(PuckStatus::Removed);
            if (events != nullptr) {
                events->foulRemoved(i, where);
            }
        }
    }
}

// Rest states

Match::RestState Match::restState() const {
    RestState s;
    for (std::size_t i = 0; i < pucks_.size(); ++i) {
        s.location[i] = pucks_[i].location();
        s.status[i] = pucks_[i].status();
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
        p.setStatus(state.status[i]);
        if (p.status() == PuckStatus::Waiting || p.status() == PuckStatus::InPlay) {
            p.setLocation(state.location[i]);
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
