#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "Board.h"
#include "PointMath.h"
#include "Rules.h"
#include "Scoring.h"

namespace pucklane {

// The throw animation loop: the match's ticks on the run loop's clock, with
// the camera, the score panel and the alerts; once the throw is at rest, the
// presentation's TurnPacing says what each tick does.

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
    restTold_ = false;
    ticksSinceLaunch_ = 0;
    const PuckBody& thrown = match_.puck(match_.activePuckIndex());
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
    alert_ = views_.alerts().showRoundEnd(match_.blueScore(), match_.redScore(),
                                          saturatingAdd(match_.blueTotal(), match_.blueScore()),
                                          saturatingAdd(match_.redTotal(), match_.redScore()));
}

void Board::animateStep() {
    ++ticksSinceLaunch_;
    if (animatingPucks_ && !match_.isAnimationFinished()) {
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
        scoreBoard_->setBlueScore(match_.blueScore(), match_.blueTotal(), match_.redScore(),
                                  match_.redTotal());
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

    // At rest: the presentation paces the rest of the turn.
    if (!restTold_) {
        restTold_ = true;
        pacing_->throwAtRest(match_.puckNum() == 7);
    }
    switch (pacing_->tick()) {
        case TurnPacing::Cue::Wait:
            break;
        case TurnPacing::Cue::Settled:
            animatingPucks_ = false;
            break;
        case TurnPacing::Cue::ShowRoundEnd:
            showEndOfRoundAlert();
            break;
        case TurnPacing::Cue::RemoveFouls:
            killFoulPucks();
            break;
        case TurnPacing::Cue::CloseRoundEnd:
            closeEndOfRoundAlert();
            break;
        case TurnPacing::Cue::NextTurn:
            finishTurn();
            closeEndOfRoundAlert();
            break;
    }
}

void Board::finishTurn() {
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

void Board::closeEndOfRoundAlert() {
    if (alert_ != 0) {
        views_.alerts().dismissAlert(alert_);
        alert_ = 0;
    }
}

}  // namespace pucklane
