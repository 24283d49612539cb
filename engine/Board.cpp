#include "Board.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "BoardDetail.h"
#include "record/GameInfo.h"

namespace pucklane {

using detail::format;

// Construction, turn order, rounds and the record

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
        const PuckColor color = i < 4 ? PuckColor::Blue : PuckColor::Red;
        pucks_.push_back(std::make_unique<Puck>(color, *this));
        Puck* puck = pucks_.back().get();
        (color == PuckColor::Blue ? bluePucks_ : redPucks_).push_back(puck);
        allPuckPtrs_.push_back(puck);

        const double x = gi.getPuckX(i);
        const double y = gi.getPuckY(i);
        // A negative x marks a puck out of play; a value that is not a finite
        // number (a damaged file) is taken the same way rather than letting
        // it into the physics.
        if (x < 0 || !std::isfinite(x) || (played[i] && !std::isfinite(y))) {
            puck->setStatus(PuckStatus::Removed);
        } else if (played[i]) {
            puck->setStatus(PuckStatus::InPlay);
            puck->setLocation(BoardPoint{static_cast<float>(x), static_cast<float>(y)});
            puck->setVelocity(BoardPoint{0.0f, 0.0f});
        } else {
            puck->setStatus(PuckStatus::Waiting);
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
    return whoseTurn() == PuckColor::Red ? 7 - puckNum_ / 2 : puckNum_ / 2;
}

PuckColor Board::whoseTurn() const {
    const bool odd = puckNum_ % 2 == 1;  // a negative puckNum is never odd
    return blueStarts_ == odd ? PuckColor::Red : PuckColor::Blue;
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
    puck.setStatus(PuckStatus::InPlay);
    puck.setLocation(BoardPoint{0.5f, static_cast<float>(boardHeight_ - 0.4)});
    const bool computer = whoseTurn() == PuckColor::Blue ? isBlueComputer_ : isRedComputer_;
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
        puck.setStatus(PuckStatus::Waiting);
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
    redTotal_ = detail::saturatingAdd(redTotal_, redScore_);
    redScore_ = 0;
    blueTotal_ = detail::saturatingAdd(blueTotal_, blueScore_);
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
        if (puck.status() == PuckStatus::Removed) {
            gi_.setPuckX(i, -1.0);
        } else {
            const BoardPoint p = puck.getLocation();
            gi_.setPuckX(i, static_cast<double>(p.x));
            gi_.setPuckY(i, static_cast<double>(p.y));
        }
    }
}

}  // namespace pucklane
