#include "Board.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "record/GameInfo.h"

namespace pucklane {

namespace {

constexpr double kAnimationTick = 0.02;        // seconds
constexpr double kReleaseLine = 2.575;         // a launch must start behind it
constexpr double kContactTolerance = 0.0001;   // seconds
constexpr double kContactDistanceSq = 0.0225;  // (0.15 board units)^2
constexpr double kFoulThreshold = 2.425;
// Contacts resolved in a row without consuming any time before the loop
// treats the pucks involved as resting against each other. Play never comes
// near it; it only bounds a loop that would otherwise not end.
constexpr int kZeroTimeContactBudget = 1000;

constexpr double kTargetXs[14] = {0.05, 0.12, 0.19, 0.26, 0.33, 0.4,  0.47,
                                  0.53, 0.6,  0.67, 0.74, 0.81, 0.88, 0.95};
constexpr double kTargetYs[8] = {-5.0, 0.05, 0.1, 0.2, 0.4, 0.7, 1.0, 2.0};

std::string format(const char* fmt, int a, int b) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, a, b);
    return buf;
}

std::string format(const char* fmt, int a) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, a);
    return buf;
}

int zonePoints(double y) {
    if (y > kFoulThreshold) return 0;
    if (y > 0.525) return 1;
    if (y > 0.225) return 2;
    if (y > 0.075) return 3;
    return 4;
}

bool sameBits(BoardPoint a, BoardPoint b) {
    // Bitwise, so that -0.0 and 0.0 count as different states.
    return std::signbit(a.x) == std::signbit(b.x) && std::signbit(a.y) == std::signbit(b.y) &&
           a.x == b.x && a.y == b.y;
}

}  // namespace

// ---------------------------------------------------------------------------
// Point arithmetic and random draws

double Board::interpolateWithParameter(double t, double min, double max) {
    // fmin/fmax also absorb a NaN setting read from a damaged record.
    const double clamped = std::fmax(0.0, std::fmin(1.0, t));
    return min + clamped * (max - min);
}

double Board::dotProductOfPoint(BoardPoint a, BoardPoint otherPoint) {
    const float sum = a.x * otherPoint.x + a.y * otherPoint.y;
    return static_cast<double>(sum);
}

double Board::magnitudeOfPoint(BoardPoint p) {
    const float sum = p.x * p.x + p.y * p.y;
    return std::sqrt(static_cast<double>(sum));
}

double Board::distanceFromPoint(BoardPoint a, BoardPoint otherPoint) {
    return magnitudeOfPoint(subtractFromPoint(a, otherPoint));
}

BoardPoint Board::subtractFromPoint(BoardPoint a, BoardPoint otherPoint) {
    return BoardPoint{a.x - otherPoint.x, a.y - otherPoint.y};
}

BoardPoint Board::addToPoint(BoardPoint a, BoardPoint otherPoint) {
    return BoardPoint{a.x + otherPoint.x, a.y + otherPoint.y};
}

BoardPoint Board::multiplyPoint(BoardPoint p, double byScalar) {
    return BoardPoint{static_cast<float>(static_cast<double>(p.x) * byScalar),
                      static_cast<float>(static_cast<double>(p.y) * byScalar)};
}

BoardPoint Board::normalizePoint(BoardPoint p) {
    const double m = magnitudeOfPoint(p);
    if (m == 0.0) {
        return BoardPoint{0.0f, 0.0f};
    }
    return BoardPoint{static_cast<float>(static_cast<double>(p.x) / m),
                      static_cast<float>(static_cast<double>(p.y) / m)};
}

BoardPoint Board::gaussianPointWithMuX(double muX, double sigmaX, double muY, double sigmaY) {
    double u = 0.0;
    double v = 0.0;
    double s = 0.0;
    do {
        u = 2.0 * unif01() - 1.0;
        v = 2.0 * unif01() - 1.0;
        s = u * u + v * v;
    } while (s >= 1.0);
    const double f = std::sqrt((std::log(s) * -2.0) / s);
    return BoardPoint{static_cast<float>((f * u) * sigmaX + muX),
                      static_cast<float>((f * v) * sigmaY + muY)};
}

// ---------------------------------------------------------------------------
// Construction, turn order and rounds

Board::Board(GameInfo& gi, RunLoop& loop, PresentationFactory& views)
    : gi_(gi), loop_(loop), views_(views) {
    aiDifficulty_ = interpolateWithParameter(gi.aiDifficulty(), 0.001, 0.99);
    boardHeight_ = interpolateWithParameter(gi.boardHeight(), 3.5, 6.0);
    friction_ = interpolateWithParameter(gi.friction(), 0.01, 1.99);
    elasticity_ = interpolateWithParameter(gi.elasticity(), 0.51, 1.0);
    isBlueComputer_ = gi.isBlueComputer();
    isRedComputer_ = gi.isRedComputer();
    gamePoints_ = gi.gamePoints();
    bumpersOn_ = gi.bumpers();
    blueScore_ = 0;
    redScore_ = 0;
    redTotal_ = gi.redScore();
    blueTotal_ = gi.blueScore();
    blueStarts_ = gi.blueStarts();

    PresentationFactory::BoardViews boardViews = views_.createBoardViews(*this);
    bigView_ = boardViews.bigView;
    scrollView_ = boardViews.scrollView;
    scoreBoard_ = boardViews.scoreBoard;
    bigView_->setComputer(false);

    alert_ = 0;
    pucks_.reserve(8);
    allPuckPtrs_.reserve(8);
    redPucks_.reserve(4);
    bluePucks_.reserve(4);

    // Which turns of the round are already played.
    bool played[8] = {};
    const double lastPlayed = std::fmin(7.0, static_cast<double>(gi.currentPuck()));
    for (puckNum_ = 0; static_cast<double>(puckNum_) <= lastPlayed; ++puckNum_) {
        played[activePuckIndex()] = true;
    }
    --puckNum_;

    for (int i = 0; i < 8; ++i) {
        const int color = i < 4 ? Blue : Red;
        pucks_.push_back(std::make_unique<Puck>(color, *this));
        Puck* puck = pucks_.back().get();
        (color == Blue ? bluePucks_ : redPucks_).push_back(puck);
        allPuckPtrs_.push_back(puck);

        const double x = gi.getPuckX(i);
        const double y = gi.getPuckY(i);
        // A negative x marks a puck out of play; a value that is not a finite
        // number (a damaged file) is taken the same way rather than letting
        // it into the physics.
        if (x < 0 || !std::isfinite(x) || (played[i] && !std::isfinite(y))) {
            puck->setStatus(Removed);
        } else if (played[i]) {
            puck->setStatus(InPlay);
            puck->setLocation(BoardPoint{static_cast<float>(x), static_cast<float>(y)});
            puck->setVelocity(BoardPoint{0.0f, 0.0f});
        } else {
            puck->setStatus(Waiting);
            puck->setLocation(
                BoardPoint{static_cast<float>(x), static_cast<float>(boardHeight_ + 0.05)});
            puck->setVelocity(BoardPoint{0.0f, 0.0f});
        }
        puck->setScore(0);
        puck->bigView()->setUserInteractionEnabled(false);
    }

    updateScores();
    scoreBoard_->setBlueScore(blueScore_, blueTotal_, redScore_, redTotal_);
    initialPause_ = 2.0;
    nextPuck();
}

Board::~Board() {
    // A timer left pending would call into a destroyed board.
    loop_.invalidateTimer(animationTimer_);
    if (alert_ != 0) {
        views_.alerts().dismissAlert(alert_);
        alert_ = 0;
    }
}

int Board::activePuckIndex() const {
    return whoseTurn() == Red ? 7 - puckNum_ / 2 : puckNum_ / 2;
}

PuckColor Board::whoseTurn() const {
    const bool odd = puckNum_ % 2 == 1;  // a negative puckNum is never odd
    return blueStarts_ == odd ? Red : Blue;
}

void Board::addObserver(BoardObserver* observer) {
    if (observer != nullptr) {
        observers_.push_back(observer);
    }
}

void Board::removeObserver(BoardObserver* observer) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void Board::setObserver(BoardObserver* observer) {
    observers_.clear();
    addObserver(observer);
}

void Board::nextPuck() {
    puckNum_ += 1;
    setupActivePuck();
    saveGame();
    notify([this](BoardObserver& o) { o.matchRecorded(*this); });
}

void Board::setupActivePuck() {
    bigView_->setViewTarget(boardHeight_);
    bigView_->moveTowardsViewRel(0.0);
    if (puckNum_ > 7) {
        nextRound();
        return;
    }
    Puck& puck = activePuck();
    puck.setStatus(InPlay);
    puck.setLocation(BoardPoint{0.5f, static_cast<float>(boardHeight_ - 0.4)});
    const bool computer = whoseTurn() == Blue ? isBlueComputer_ : isRedComputer_;
    if (computer) {
        animationTimer_ = loop_.scheduleTimer(0.1, false, [this] { playAI(); });
        bigView_->setComputer(true);
    } else {
        puck.bigView()->setUserInteractionEnabled(true);
        scrollView_->setScrollEnabled(true);
    }
    notify([this, computer](BoardObserver& o) { o.turnSetUp(*this, whoseTurn(), computer); });
}

void Board::nextRound() {
    puckNum_ = -1;
    for (std::size_t i = 0; i < allPuckPtrs_.size(); ++i) {
        Puck& puck = *allPuckPtrs_[i];
        puck.bigView()->setUserInteractionEnabled(false);
        puck.setScore(0);
        puck.setStatus(Waiting);
        puck.setLocation(BoardPoint{static_cast<float>(static_cast<double>(i + 1) / 9.0),
                                    static_cast<float>(boardHeight_ + 0.05)});
        puck.setVelocity(BoardPoint{0.0f, 0.0f});
    }

    if (blueScore_ > 0) {
        blueStarts_ = true;
    } else if (redScore_ != 0) {
        blueStarts_ = false;
    } else {
        blueStarts_ = !blueStarts_;
    }

    const int roundBlue = blueScore_;
    const int roundRed = redScore_;
    redTotal_ += redScore_;
    redScore_ = 0;
    blueTotal_ += blueScore_;
    blueScore_ = 0;

    const bool matchOver = redTotal_ >= gamePoints_ || blueTotal_ >= gamePoints_;
    notify([&](BoardObserver& o) {
        o.roundEnded(*this, roundBlue, roundRed, matchOver || blueStarts_);
    });
    if (matchOver) {
        notify([this](BoardObserver& o) { o.matchEnded(*this); });
        const std::string message = redTotal_ > blueTotal_
                                        ? format("Red wins %d-%d!", redTotal_, blueTotal_)
                                        : format("Blue wins %d-%d!", blueTotal_, redTotal_);
        // Not kept in alert_: only its button closes it.
        views_.alerts().showAlert("Game Over", message, "Play Again");
        blueTotal_ = 0;
        redTotal_ = 0;
        blueScore_ = 0;
        redScore_ = 0;
        initialPause_ = 3.0;
        blueStarts_ = true;
    }

    scoreBoard_->setBlueScore(blueScore_, blueTotal_, redScore_, redTotal_);
    nextPuck();
}

void Board::saveGame() {
    gi_.setCurrentPuck(puckNum_ - 1);
    gi_.setBlueStarts(blueStarts_);
    gi_.setBlueScore(blueTotal_);
    gi_.setRedScore(redTotal_);
    for (int i = 0; i < 8; ++i) {
        const Puck& puck = *allPuckPtrs_[static_cast<std::size_t>(i)];
        if (puck.status() == Removed) {
            gi_.setPuckX(i, -1.0);
        } else {
            const BoardPoint p = puck.getLocation();
            gi_.setPuckX(i, static_cast<double>(p.x));
            gi_.setPuckY(i, static_cast<double>(p.y));
        }
    }
}

// ---------------------------------------------------------------------------
// Scoring and fouls

double Board::frontPos(const std::vector<Puck*>& pucks) {
    double front = 1000.0;
    for (const Puck* puck : pucks) {
        const double y = static_cast<double>(puck->getLocation().y);
        if (puck->status() == InPlay && y < front) {
            front = y;
        }
    }
    return front;
}

void Board::updateScores() {
    scoreRound(true);
}

void Board::scoreRound(bool tellPucks) {
    const double blueFront = frontPos(bluePucks_);
    const double redFront = frontPos(redPucks_);
    blueScore_ = 0;
    redScore_ = 0;
    const int leader = blueFront < redFront ? Blue : Red;
    const double limit = std::fmax(blueFront, redFront);
    int& leaderScore = leader == Blue ? blueScore_ : redScore_;
    for (Puck* puck : allPuckPtrs_) {
        if (puck->status() != InPlay) {
            continue;
        }
        const double y = static_cast<double>(puck->getLocation().y);
        int points = 0;
        if (puck->color() == leader && y <= limit) {
            points = zonePoints(y);
        }
        if (tellPucks) {
            puck->setScore(points);
        }
        leaderScore += points;
    }
}

void Board::killFoulPucks() {
    for (std::size_t i = 0; i < allPuckPtrs_.size(); ++i) {
        Puck* puck = allPuckPtrs_[i];
        const BoardPoint where = puck->getLocation();
        if (puck->status() == InPlay && static_cast<double>(where.y) > kFoulThreshold) {
            puck->setStatus(Removed);
            notify([&](BoardObserver& o) { o.foulRemoved(*this, static_cast<int>(i), where); });
        }
    }
}

// ---------------------------------------------------------------------------
// Collisions

BoardPoint Board::findContact(std::uint64_t excluded) const {
    for (std::size_t i = 0; i < allPuckPtrs_.size(); ++i) {
        for (std::size_t j = i + 1; j < allPuckPtrs_.size(); ++j) {
            const Puck& a = *allPuckPtrs_[i];
            const Puck& b = *allPuckPtrs_[j];
            if (a.status() != InPlay || b.status() != InPlay ||
                (excluded & pairBit(static_cast<int>(i), static_cast<int>(j))) != 0) {
                continue;
            }
            const double dx = static_cast<double>(a.getLocation().x - b.getLocation().x);
            const double dy = static_cast<double>(a.getLocation().y - b.getLocation().y);
            if (dx * dx + dy * dy < kContactDistanceSq) {
                return BoardPoint{static_cast<float>(i), static_cast<float>(j)};
            }
        }
    }
    return BoardPoint{-1.0f, -1.0f};
}

BoardPoint Board::anyCollisions() const {
    return findContact(0);
}

void Board::collidePuck(Puck& a, Puck& withPuck) {
    Puck& b = withPuck;
    const BoardPoint pA = a.getLocation();
    const BoardPoint pB = b.getLocation();
    const BoardPoint vA = a.getVelocity();
    const BoardPoint vB = b.getVelocity();
    const BoardPoint n = normalizePoint(subtractFromPoint(pA, pB));
    const BoardPoint t{-n.y, n.x};
    const double aN = dotProductOfPoint(vA, n);
    const double aT = dotProductOfPoint(vA, t);
    const double bN = dotProductOfPoint(vB, n);
    const double bT = dotProductOfPoint(vB, t);
    const double e = elasticity_;
    const double aN2 = bN * e + aN * (1 - e);
    const double bN2 = aN * e + bN * (1 - e);
    a.setVelocity(addToPoint(multiplyPoint(n, aN2), multiplyPoint(t, aT)));
    b.setVelocity(addToPoint(multiplyPoint(n, bN2), multiplyPoint(t, bT)));
}

// ---------------------------------------------------------------------------
// Throw animation loop

void Board::startAnimating() {
    bigView_->setComputer(false);
    initialPause_ = 0.5;
    Puck& puck = activePuck();
    const BoardPoint v = puck.getVelocity();
    const bool tooSlow = static_cast<double>(v.y) > -0.5 * friction_ * friction_;
    if (tooSlow || static_cast<double>(puck.getLocation().y) < kReleaseLine) {
        const ThrowRefusal reason = tooSlow ? ThrowRefusal::TooSlow : ThrowRefusal::AcrossFoulLine;
        notify([&](BoardObserver& o) { o.throwRefused(*this, reason); });
        setupActivePuck();
        return;
    }
    animationTimer_ = loop_.scheduleTimer(kAnimationTick, true, [this] { animateStep(); });
    lastAnimationTime_ = loop_.now();
    animatingPucks_ = true;
    ticksSinceLaunch_ = 0;
    notify([this](BoardObserver& o) { o.throwLaunched(*this); });
}

bool Board::isAnimationFinished() const {
    for (const Puck* puck : allPuckPtrs_) {
        if (puck->isMoving()) {
            return false;
        }
    }
    return true;
}

void Board::advanceTime(double dt) {
    for (Puck* puck : allPuckPtrs_) {
        if (puck->status() == InPlay) {
            puck->advanceTime(dt);
        }
    }
}

// Pairs that already overlap and are not closing. They are left out of the
// contact test: colliding them again would only turn them back toward each
// other, and letting them answer first would hide every other contact.
// Play resolves contacts before pucks overlap, so in play this set is empty.
std::uint64_t Board::overlappingNotClosing() const {
    std::uint64_t pairs = 0;
    for (std::size_t i = 0; i < allPuckPtrs_.size(); ++i) {
        for (std::size_t j = i + 1; j < allPuckPtrs_.size(); ++j) {
            const Puck& a = *allPuckPtrs_[i];
            const Puck& b = *allPuckPtrs_[j];
            if (a.status() != InPlay || b.status() != InPlay) {
                continue;
            }
            const BoardPoint pa = a.getLocation();
            const BoardPoint pb = b.getLocation();
            const double dx = static_cast<double>(pa.x - pb.x);
            const double dy = static_cast<double>(pa.y - pb.y);
            if (dx * dx + dy * dy >= kContactDistanceSq) {
                continue;
            }
            const BoardPoint va = a.getVelocity();
            const BoardPoint vb = b.getVelocity();
            const double closing =
                (static_cast<double>(va.x) - vb.x) * dx + (static_cast<double>(va.y) - vb.y) * dy;
            if (closing >= 0.0) {
                pairs |= pairBit(static_cast<int>(i), static_cast<int>(j));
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
void Board::advanceWithContacts(double dt) {
    double remaining = dt;
    std::uint64_t resting = 0;        // pairs set aside until time moves on
    std::uint64_t zeroTimePairs = 0;  // pairs met since time last moved on
    int zeroTimeRun = 0;
    int lastZeroPair = -1;
    while (remaining > 0) {
        const std::uint64_t excluded = resting | overlappingNotClosing();
        advanceTime(remaining);
        BoardPoint c = findContact(excluded);
        if (c.x < 0) {
            remaining = 0;
            break;
        }
        double lo = 0.0;
        double hi = remaining;
        double cur = remaining;
        while (hi - lo > kContactTolerance) {
            const double mid = (lo + hi) * 0.5;
            advanceTime(mid - cur);
            cur = mid;
            const BoardPoint probe = findContact(excluded);
            if (probe.x < 0) {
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
        const int i = static_cast<int>(c.x);
        const int j = static_cast<int>(c.y);
        Puck& a = *allPuckPtrs_[static_cast<std::size_t>(i)];
        Puck& b = *allPuckPtrs_[static_cast<std::size_t>(j)];
        const BoardPoint va = a.getVelocity();
        const BoardPoint vb = b.getVelocity();
        collidePuck(a, b);
        if (!observers_.empty()) {
            reportContact(i, j, va, vb);
        }

        if (cur > 0.0) {
            resting = 0;
            zeroTimePairs = 0;
            zeroTimeRun = 0;
            lastZeroPair = -1;
        } else {
            const int pair = i * 8 + j;
            const bool unchanged = sameBits(a.getVelocity(), va) && sameBits(b.getVelocity(), vb);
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

void Board::applyEdges() {
    for (std::size_t i = 0; i < allPuckPtrs_.size(); ++i) {
        Puck* puck = allPuckPtrs_[i];
        if (puck->status() != InPlay) {
            continue;
        }
        const BoardPoint p = puck->getLocation();
        const double x = static_cast<double>(p.x);
        const double y = static_cast<double>(p.y);
        if (bumpersOn_) {
            BoardPoint v = puck->getVelocity();
            const BoardPoint before = v;
            if (x < 0) {
                v.x = std::fabs(v.x);
                puck->setVelocity(v);
            }
            if (x > 1) {
                v.x = -std::fabs(v.x);
                puck->setVelocity(v);
            }
            if (y < 0) {
                v.y = std::fabs(v.y);
                puck->setVelocity(v);
            }
            if (y > boardHeight_) {
                v.y = -std::fabs(v.y);
                puck->setVelocity(v);
            }
            if (!observers_.empty()) {
                reportBounces(static_cast<int>(i), p, before);
            }
        } else if (x < 0 || x > 1 || y < 0 || y > boardHeight_) {
            const BoardPoint dir = puck->unitDir();
            puck->setStatus(Removed);
            if (!observers_.empty()) {
                reportExit(static_cast<int>(i), p, dir);
            }
        }
    }
}

// A bounce is reported only for a component that was heading out: a puck
// still beyond an edge on its way back in is not turned again.
void Board::reportBounces(int index, BoardPoint p, BoardPoint v) const {
    const struct {
        bool beyond;
        double outward;  // the velocity component away from the board
        BoardEdge edge;
    } edges[] = {
        {p.x < 0, -static_cast<double>(v.x), BoardEdge::Left},
        {p.x > 1, static_cast<double>(v.x), BoardEdge::Right},
        {p.y < 0, -static_cast<double>(v.y), BoardEdge::Far},
        {static_cast<double>(p.y) > boardHeight_, static_cast<double>(v.y), BoardEdge::Near},
    };
    for (const auto& e : edges) {
        if (e.beyond && e.outward > 0.0) {
            notify([&](BoardObserver& o) { o.bumperBounced(*this, index, e.edge, e.outward); });
        }
    }
}

// The crossing is found by going back along the puck's line of motion to
// the edge it crossed first (the one furthest back along that line).
void Board::reportExit(int index, BoardPoint p, BoardPoint dir) const {
    const double x = static_cast<double>(p.x);
    const double y = static_cast<double>(p.y);
    const double ux = static_cast<double>(dir.x);
    const double uy = static_cast<double>(dir.y);
    const struct {
        bool beyond;
        double overshoot;  // distance beyond the edge, across it
        double along;      // the unit direction's component across the edge
        BoardEdge edge;
    } edges[] = {
        {x < 0, -x, -ux, BoardEdge::Left},
        {x > 1, x - 1, ux, BoardEdge::Right},
        {y < 0, -y, -uy, BoardEdge::Far},
        {y > boardHeight_, y - boardHeight_, uy, BoardEdge::Near},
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
                           static_cast<float>(std::fmin(boardHeight_, std::fmax(0.0, cy)))};
    notify([&](BoardObserver& o) { o.puckLeftBoard(*this, index, edge, where); });
}

void Board::reportContact(int i, int j, BoardPoint va, BoardPoint vb) const {
    const BoardPoint pa = allPuckPtrs_[static_cast<std::size_t>(i)]->getLocation();
    const BoardPoint pb = allPuckPtrs_[static_cast<std::size_t>(j)]->getLocation();
    const double dx = static_cast<double>(pa.x) - static_cast<double>(pb.x);
    const double dy = static_cast<double>(pa.y) - static_cast<double>(pb.y);
    const double d = std::sqrt(dx * dx + dy * dy);
    double approach = 0.0;
    if (d > 0.0) {
        const double rvx = static_cast<double>(va.x) - static_cast<double>(vb.x);
        const double rvy = static_cast<double>(va.y) - static_cast<double>(vb.y);
        approach = -(rvx * dx + rvy * dy) / d;
    }
    notify([&](BoardObserver& o) { o.pucksCollided(*this, i, j, approach); });
}

void Board::reportMotion() const {
    int moving = 0;
    double fastest = 0.0;
    for (const Puck* puck : allPuckPtrs_) {
        if (puck->status() == InPlay && puck->isMoving()) {
            ++moving;
            fastest = std::fmax(fastest, magnitudeOfPoint(puck->getVelocity()));
        }
    }
    notify([&](BoardObserver& o) { o.pucksMoving(*this, moving, fastest); });
}

void Board::showEndOfRoundAlert() {
    std::string line;
    if (redScore_ > 0) {
        line = format("This round Red scored %d", redScore_);
    } else if (blueScore_ > 0) {
        line = format("This round Blue scored %d", blueScore_);
    } else {
        line = "Nobody scored this round.";
    }
    const std::string message =
        line + "\n\nCurrent scores:\n" +
        format("Blue %d, Red %d", blueTotal_ + blueScore_, redTotal_ + redScore_);
    alert_ = views_.alerts().showAlert("End of Round", message, "");
}

void Board::animateStep() {
    ++ticksSinceLaunch_;
    if (animatingPucks_ && !isAnimationFinished()) {
        const double dt = loop_.now() - lastAnimationTime_;
        lastAnimationTime_ = loop_.now();
        advanceWithContacts(dt);
        applyEdges();
        if (!observers_.empty()) {
            reportMotion();
        }
        updateScores();
        scoreBoard_->setBlueScore(blueScore_, blueTotal_, redScore_, redTotal_);
        double front = 100.0;
        for (const Puck* puck : allPuckPtrs_) {
            if (puck->status() == InPlay && puck->isMoving()) {
                front = std::fmin(front, static_cast<double>(puck->getLocation().y));
            }
        }
        if (front < 99.0) {
            bigView_->setViewTarget(front);
        }
        bigView_->moveTowardsViewRel(0.8);
        return;
    }

    if (animatingPucks_) {
        if (puckNum_ == 7) {
            bigView_->setViewTarget(0.0);
        }
        bigView_->moveTowardsViewAbs(5.0);
        if (!bigView_->atViewTarget()) {
            return;
        }
        bigView_->setViewTarget(boardHeight_);
        animatingPucks_ = false;
        pauseFramesLeft_ = puckNum_ == 7 ? 150 : 50;
        return;
    }

    if (pauseFramesLeft_ == 51) {
        showEndOfRoundAlert();
    }
    if (pauseFramesLeft_ > 0) {
        if (pauseFramesLeft_ == 20) {
            killFoulPucks();
        }
        pauseFramesLeft_ -= 1;
        return;
    }

    if (bigView_->atViewTarget()) {
        loop_.invalidateTimer(animationTimer_);
        animationTimer_ = 0;
        notify([this](BoardObserver& o) { o.throwFinished(*this); });
        nextPuck();
    }
    bigView_->moveTowardsViewAbs(15.0);
    if (bigView_->atViewTarget() && alert_ != 0) {
        views_.alerts().dismissAlert(alert_);
        alert_ = 0;
    }
}

// ---------------------------------------------------------------------------
// Computer player

void Board::applyRestRule(Puck& puck, BoardPoint rest) {
    const double x = static_cast<double>(rest.x);
    const double y = static_cast<double>(rest.y);
    if (x < 0 || x > 1.0 || y < 0 || y > 2.5) {
        puck.setStatus(Removed);
    } else {
        puck.setLocation(rest);
    }
}

double Board::evaluateThrow(BoardRect thr, int forColor) {
    const BoardPoint launch = thr.origin;
    const BoardPoint velocity = pointFromSize(thr.size);
    const double f = friction_;
    Puck& thrown = activePuck();

    const BoardPoint u = normalizePoint(velocity);
    const double speed = magnitudeOfPoint(velocity);

    // The first puck in the path: the one the throw reaches after the
    // shortest estimated travel.
    double bound = 1000.0;
    Puck* struck = nullptr;
    for (Puck* puck : allPuckPtrs_) {
        if (puck == &thrown || puck->status() != InPlay) {
            continue;
        }
        const BoardPoint p = puck->getLocation();
        const BoardPoint w = subtractFromPoint(p, launch);
        const double proj = dotProductOfPoint(w, u);
        // Far off the line (perp >= 0.15) without taking a root: d * d below
        // equals this sum to within a few ulps.
        const float wSq = w.x * w.x + w.y * w.y;
        if (static_cast<double>(wSq) - proj * proj >= 0.0227) {
            continue;
        }
        const double d = distanceFromPoint(launch, p);
        const double perpSq = d * d - proj * proj;
        const double perp = perpSq > 0.0 ? std::sqrt(perpSq) : 0.0;
        if (perp < 0.15) {
            const double c = d - std::sqrt(0.0225 - perp * perp);
            if (c < bound) {
                struck = puck;
                bound = c;
            }
        }
    }

    const double stopTime = speed / f;
    const double stop = (stopTime * (stopTime * (-f))) * 0.5 + speed * stopTime;

    // A puck in the path that the throw is too weak to reach is put back
    // where it lies too.
    const BoardPoint struckPos = struck != nullptr ? struck->getLocation() : BoardPoint{};
    if (struck == nullptr || stop < bound) {
        applyRestRule(thrown, addToPoint(launch, multiplyPoint(u, stop)));
    } else {
        thrown.setLocation(addToPoint(launch, multiplyPoint(u, bound)));
        // Rounding can leave the square of the speed at contact a hair below
        // zero when the throw only just reaches; it arrives with no speed.
        const double leftSq = speed * speed + (bound * (-2.0)) * f;
        const double left = leftSq > 0.0 ? std::sqrt(leftSq) : 0.0;
        thrown.setVelocity(multiplyPoint(u, left));
        collidePuck(thrown, *struck);
        for (Puck* puck : {&thrown, struck}) {
            const BoardPoint p = puck->getLocation();
            const BoardPoint v = puck->getVelocity();
            const BoardPoint dir = normalizePoint(v);
            const double s = magnitudeOfPoint(v);
            const double t = s / f;
            const double travel = (t * (t * (-f))) * 0.5 + s * t;
            applyRestRule(*puck, addToPoint(p, multiplyPoint(dir, travel)));
        }
    }

    // The play-outs are never seen: the points shown on the pucks are
    // brought back to the real board's by playAI once the search is over.
    scoreRound(false);
    const int value = forColor == Red ? redScore_ - blueScore_ : blueScore_ - redScore_;

    thrown.setStatus(InPlay);
    if (struck != nullptr) {
        struck->setStatus(InPlay);
        struck->setLocation(struckPos);
        struck->setVelocity(BoardPoint{0.0f, 0.0f});
    }
    return static_cast<double>(value);
}

BoardRect Board::generateNoisyThrow(BoardRect plan, double noise) {
    const double k = noise;
    const double f = friction_;
    const BoardPoint g1 = gaussianPointWithMuX(0, 0.1 * k, 0, 0.05 * k);
    const BoardPoint launch = addToPoint(plan.origin, g1);
    const BoardPoint g2 = gaussianPointWithMuX(0, 0.5 * k, 0, 1.5 * k);
    const BoardPoint target = addToPoint(pointFromSize(plan.size), g2);
    const BoardPoint d = subtractFromPoint(target, launch);
    const double m = magnitudeOfPoint(d);

    BoardRect result;
    if (m > 0.0) {
        const double q = std::sqrt((f + f) / m);
        result.size = BoardSize{static_cast<float>(q * static_cast<double>(d.x)),
                                static_cast<float>(q * static_cast<double>(d.y))};
    }
    // A target on the launch point itself has no direction: no velocity.
    result.origin = BoardPoint{
        static_cast<float>(std::fmin(1.0, std::fmax(static_cast<double>(launch.x), 0.0))),
        static_cast<float>(std::fmin(boardHeight_, static_cast<double>(launch.y)))};
    return result;
}

void Board::playAI() {
    const int color = whoseTurn();
    Puck& thrown = activePuck();
    thrown.setStatus(InPlay);

    const double k = 1.2 * (1.0 - aiDifficulty_) + 0.01;
    double best = -100.0;
    const bool strong = !(aiDifficulty_ < 0.8);
    BoardRect bestPlan{};

    for (double x : kTargetXs) {
        for (int j = 0; j < 8; ++j) {
            const bool alwaysTried = j == 0 || (j == 1 && strong);
            if (!alwaysTried && unif01() < 0.75) {
                continue;
            }
            const double u = unif01();
            BoardRect plan;
            plan.origin = BoardPoint{static_cast<float>(u * 0.8 + 0.1),
                                     static_cast<float>(boardHeight_ - 0.4)};
            plan.size = BoardSize{static_cast<float>(x), static_cast<float>(kTargetYs[j])};
            double sum = 0.0;
            for (int n = 0; n < 50; ++n) {
                sum += evaluateThrow(generateNoisyThrow(plan, k), color);
            }
            const double r = unif01();
            const double score = sum / 50.0 + r * 0.01;
            if (score > best) {
                best = score;
                bestPlan = plan;
            }
        }
    }

    const BoardRect finalThrow = generateNoisyThrow(bestPlan, k);
    thrown.setLocation(finalThrow.origin);
    thrown.setVelocity(pointFromSize(finalThrow.size));
    updateScores();
    if (alert_ != 0) {
        views_.alerts().dismissAlert(alert_);
        alert_ = 0;
    }
    animationTimer_ = loop_.scheduleTimer(initialPause_, false, [this] { startAnimating(); });
}

}  // namespace pucklane
