#include "Board.h"

#include <algorithm>
#include <string>

#include "LoggedThrow.h"
#include "MatchSettings.h"
#include "Scoring.h"
#include "record/GameInfo.h"

namespace pucklane {

// Construction, turn order, rounds and the record

Board::Board(GameInfo& gi, RunLoop& loop, PresentationFactory& views)
    : gi_(gi), loop_(loop), views_(views), match_(Match::fromRecord(gi)) {
    aiDifficulty_ = skillFromPosition(gi.aiDifficulty());
    aiChampion_ = gi.aiChampion();
    isBlueComputer_ = gi.isBlueComputer();
    isRedComputer_ = gi.isRedComputer();
    logSettingsChange();

    PresentationFactory::BoardViews boardViews = views_.createBoardViews(*this);
    bigView_ = boardViews.bigView;
    scrollView_ = boardViews.scrollView;
    scoreBoard_ = boardViews.scoreBoard;
    pacing_ = boardViews.pacing;
    bigView_->setComputer(false);

    alert_ = 0;
    pucks_.reserve(Match::kPucks);
    allPuckPtrs_.reserve(Match::kPucks);
    for (int i = 0; i < Match::kPucks; ++i) {
        pucks_.push_back(std::make_unique<Puck>(*this, i));
        Puck* puck = pucks_.back().get();
        allPuckPtrs_.push_back(puck);
        puck->show();
        puck->setScore(0);
        puck->bigView()->setUserInteractionEnabled(false);
    }

    updateScores();
    scoreBoard_->setBlueScore(match_.blueScore(), match_.blueTotal(), match_.redScore(),
                              match_.redTotal());
    initialPause_ = 2.0;
    nextPuck();
}

Board::~Board() {
    // A timer left pending would call into a destroyed board.
    loop_.invalidateTimer(animationTimer_);
    closeEndOfRoundAlert();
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

// At the end of a round setupActivePuck comes back here through nextRound, so the inner call saves
// and notifies first, and this one follows with the new turn already set up.
void Board::nextPuck() {
    match_.advanceTurn();
    setupActivePuck();
    saveGame();
    notify([this](BoardObserver& o) { o.matchRecorded(*this); });
}

void Board::setupActivePuck() {
    bigView_->setViewTarget(match_.boardHeight());
    bigView_->moveTowardsViewRel(0.0);
    if (match_.puckNum() > 7) {
        nextRound();
        return;
    }
    match_.placeActivePuck();
    Puck& puck = activePuck();
    puck.show();
    const bool computer = match_.whoseTurn() == PuckColor::Blue ? isBlueComputer_ : isRedComputer_;
    if (computer) {
        animationTimer_ = loop_.scheduleTimer(0.1, false, [this] { playAI(); });
        bigView_->setComputer(true);
    } else {
        puck.bigView()->setUserInteractionEnabled(true);
        scrollView_->setScrollEnabled(true);
    }
    notify(
        [this, computer](BoardObserver& o) { o.turnSetUp(*this, match_.whoseTurn(), computer); });
}

void Board::nextRound() {
    const Match::TurnChange round = match_.endRound();
    for (Puck* puck : allPuckPtrs_) {
        puck->bigView()->setUserInteractionEnabled(false);
        puck->setScore(0);
        puck->show();
    }

    const bool matchOver = match_.matchOver();
    notify([&](BoardObserver& o) {
        o.roundEnded(*this, round.roundBlue, round.roundRed, matchOver || match_.blueStarts());
    });
    if (matchOver) {
        // Whoever keeps the finished match's log finds its last throw in it.
        appendPendingThrow();
        notify([this](BoardObserver& o) { o.matchEnded(*this); });
        // Not kept in alert_: only its button closes it.
        views_.alerts().showMatchEnd(match_.blueTotal(), match_.redTotal());
        match_.startNewMatch();
        initialPause_ = 3.0;
        // The next match has a log of its own.
        gi_.shotLog().clear();
        throwToLog_.reset();
    }

    scoreBoard_->setBlueScore(match_.blueScore(), match_.blueTotal(), match_.redScore(),
                              match_.redTotal());
    nextPuck();
}

void Board::saveGame() {
    logWithRecord();
}

void Board::logSettingsChange() {
    ShotLog& log = gi_.shotLog();
    const ShotLog::Settings now = ShotLog::Settings::of(gi_);
    // Nothing is appended before a log has begun or while the settings equal the log's current
    // ones.
    if (log.started() && !(log.currentSettings() == now) && !log.append(now)) {
        log.clear();  // full: it begins afresh with the record
    }
}

void Board::keepThrowForLog() {
    throwToLog_ = loggedThrow(match_.activePuckIndex(), launchedFrom_, launchVelocity_,
                              launchClock_, match_.restState());
    if (exact_) throwToLog_->launchClock = ShotLog::Throw::kExactTicks;
}

void Board::appendPendingThrow() {
    ShotLog& log = gi_.shotLog();
    if (throwToLog_) {
        if (log.started() && !log.append(*throwToLog_)) {
            log.clear();
        }
        throwToLog_.reset();
    }
}

void Board::logWithRecord() {
    ShotLog& log = gi_.shotLog();
    appendPendingThrow();
    match_.save(gi_);
    if (!log.started()) {
        log.begin(ShotLog::Start::of(gi_));
    }
}

}  // namespace pucklane
