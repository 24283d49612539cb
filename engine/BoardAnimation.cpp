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
    const PuckBody& thrown = match_.puck(activePuckIndex());
    launchedFrom_ = thrown.initPos();
    launchVelocity_ = thrown.dir();
    launchClock_ = lastAnimationTime_;
    exact_ = exactTicks_ ? std::make_unique<ExactThrow>(match_) : nullptr;
    notify([this](BoardObserver& o) { o.throwLaunched(*this); });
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
        if (exact_) {
            playExactFrame();
        } else {
            const double dt = loop_.now() - lastAnimationTime_;
            lastAnimationTime_ = loop_.now();
            match_.advanceWithContacts(dt, events());
            match_.applyEdges(events());
            showPucks();
        }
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
        Match::RestState logged;
        if (loggedOutcome_ && loggedOutcome_(logged)) {
            match_.setRestState(logged);
            showPucks();
        }
        keepThrowForLog();
        exact_.reset();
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
