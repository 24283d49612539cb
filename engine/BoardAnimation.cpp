#include <cmath>
#include <string>

#include "Board.h"
#include "BoardDetail.h"

namespace pucklane {

using detail::format;
using detail::kAnimationTick;
using detail::kReleaseLine;

// The throw animation loop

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

void Board::applyEdges() {
    for (std::size_t i = 0; i < allPuckPtrs_.size(); ++i) {
        Puck* puck = allPuckPtrs_[i];
        if (puck->status() != PuckStatus::InPlay) {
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
            puck->setStatus(PuckStatus::Removed);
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

void Board::reportMotion() const {
    int moving = 0;
    double fastest = 0.0;
    for (const Puck* puck : allPuckPtrs_) {
        if (puck->status() == PuckStatus::InPlay && puck->isMoving()) {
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
        format("Blue %d, Red %d", detail::saturatingAdd(blueTotal_, blueScore_),
               detail::saturatingAdd(redTotal_, redScore_));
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
            if (puck->status() == PuckStatus::InPlay && puck->isMoving()) {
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

}  // namespace pucklane
