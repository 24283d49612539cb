#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "Board.h"
#include "Format.h"
#include "PointMath.h"
#include "Rules.h"
#include "Scoring.h"

namespace pucklane {

// The throw animation loop: the match's ticks on the run loop's clock, with
// the camera, the score panel and the alerts.

void Board::startAnimating() {
    bigView_->setComputer(false);
    initialPause_ = 0.5;
    const std::optional<ThrowRefusal> refused = match_.refusal();
    if (refused) {
        const ThrowRefusal reason = *refused;
        notify([&](BoardObserver& o) { o.throwRefused(*this, reason); });
        setupActivePuck();
        return;
    }
    animationTimer_ = loop_.scheduleTimer(rules::kAnimationTick, true, [this] { animateStep(); });
    lastAnimationTime_ = loop_.now();
    animatingPucks_ = true;
    ticksSinceLaunch_ = 0;
    notify([this](BoardObserver& o) { o.throwLaunched(*this); });
}

void Board::advanceTime(double dt) {
    match_.advanceTime(dt);
    showPucks();
}

void Board::advanceWithContacts(double dt) {
    match_.advanceWithContacts(dt, events());
    showPucks();
}

void Board::collidePuck(Puck& a, Puck& withPuck) {
    const auto indexOf = [this](const Puck& p) {
        return static_cast<int>(std::find(allPuckPtrs_.begin(), allPuckPtrs_.end(), &p) -
                                allPuckPtrs_.begin());
    };
    match_.collidePucks(indexOf(a), indexOf(withPuck));
}

void Board::updateScores() {
    match_.updateScores();
    for (std::size_t i = 0; i < allPuckPtrs_.size(); ++i) {
        Puck& puck = *allPuckPtrs_[i];
        if (puck.status() == PuckStatus::InPlay) {
            puck.setScore(match_.points(static_cast<int>(i)));
        }
    }
}

void Board::killFoulPucks() {
    match_.killFoulPucks(events());
    showPucks();
}

void Board::EventRelay::pucksCollided(int a, int b, double approachSpeed) {
    board_.notify([&](BoardObserver& o) { o.pucksCollided(board_, a, b, approachSpeed); });
}

void Board::EventRelay::bumperBounced(int puck, BoardEdge edge, double normalSpeed) {
    board_.notify([&](BoardObserver& o) { o.bumperBounced(board_, puck, edge, normalSpeed); });
}

void Board::EventRelay::puckLeftBoard(int puck, BoardEdge edge, BoardPoint where) {
    board_.notify([&](BoardObserver& o) { o.puckLeftBoard(board_, puck, edge, where); });
}

void Board::EventRelay::foulRemoved(int puck, BoardPoint where) {
    board_.notify([&](BoardObserver& o) { o.foulRemoved(board_, puck, where); });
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
    if (redScore() > 0) {
        line = format("This round Red scored %d", redScore());
    } else if (blueScore() > 0) {
        line = format("This round Blue scored %d", blueScore());
    } else {
        line = "Nobody scored this round.";
    }
    const std::string message = line + "\n\nCurrent scores:\n" +
                                format("Blue %d, Red %d", saturatingAdd(blueTotal(), blueScore()),
                                       saturatingAdd(redTotal(), redScore()));
    alert_ = views_.alerts().showAlert("End of Round", message, "");
}

void Board::animateStep() {
    ++ticksSinceLaunch_;
    if (animatingPucks_ && !isAnimationFinished()) {
        const double dt = loop_.now() - lastAnimationTime_;
        lastAnimationTime_ = loop_.now();
        match_.advanceWithContacts(dt, events());
        match_.applyEdges(events());
        showPucks();
        if (!observers_.empty()) {
            reportMotion();
        }
        updateScores();
        scoreBoard_->setBlueScore(blueScore(), blueTotal(), redScore(), redTotal());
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
        if (puckNum() == 7) {
            bigView_->setViewTarget(0.0);
        }
        bigView_->moveTowardsViewAbs(5.0);
        if (!bigView_->atViewTarget()) {
            return;
        }
        bigView_->setViewTarget(boardHeight());
        animatingPucks_ = false;
        pauseFramesLeft_ = puckNum() == 7 ? 150 : 50;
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
