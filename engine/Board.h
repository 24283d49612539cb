#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "BoardObserver.h"
#include "ComputerPlayer.h"
#include "ExactThrow.h"
#include "Match.h"
#include "MatchEvents.h"
#include "PlayerIntents.h"
#include "Presentation.h"
#include "Puck.h"
#include "RandomGenerator.h"
#include "Types.h"
#include "core/RunLoop.h"
#include "record/ShotLog.h"

namespace pucklane {

class GameInfo;

// The match engine on a screen: drives one Match (the match's plain state
// and rules) with the run loop's timers, the follow camera, the score panel,
// the alerts and the computer player, and tells the views of every change.
// It reaches the views only through the presentation interfaces and the run
// loop only through RunLoop, so it runs headless as well.
class Board : public PlayerIntents {
  public:
    // Builds the views (through `views`) and the eight pucks, restores the
    // match held in `gi` and sets up the next turn. `gi`, `loop` and `views`
    // must outlive the board.
    Board(GameInfo& gi, RunLoop& loop, PresentationFactory& views);
    // Dismisses the end-of-round alert if it is still on screen. The owner
    // stops animationTimer() before discarding the board.
    ~Board() override;

    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    // The match as it stands, as a value to copy or read.
    const Match& match() const { return match_; }

    // The board's own random generator: the owner seeds it (or copies a
    // generator in) to choose the match.
    RandomGenerator& random() { return random_; }

    // --- Turn order ---
    Puck& activePuck() { return *pucks_[static_cast<std::size_t>(match_.activePuckIndex())]; }
    const Puck& activePuck() const {
        return *pucks_[static_cast<std::size_t>(match_.activePuckIndex())];
    }

    // Recomputes the round's scores and shows them on the pucks.
    void updateScores();

    // --- Throw animation loop ---
    void startAnimating();
    void animateStep();
    void advanceTime(double dt);

    // --- Computer player (BoardIntents.cpp) ---
    // The computer's turn, ComputerPlayer's choice: the champion's search runs in slices of
    // kSearchSlice play-outs, one per timer (so one per frame on a screen).
    void playAI();
    static constexpr long kSearchSlice = 12000;

    // --- Fields ---
    GameInfo& gi() { return gi_; }
    PresentationFactory& presentation() { return views_; }
    RunLoop& runLoop() { return loop_; }
    BoardCamera* bigView() const { return bigView_; }
    ScrollSwitch* scrollView() const { return scrollView_; }
    ScorePanel* scoreBoard() const { return scoreBoard_; }
    const std::vector<Puck*>& allPucks() const { return allPuckPtrs_; }
    TimerId animationTimer() const { return animationTimer_; }
    double lastAnimationTime() const { return lastAnimationTime_; }
    // A throw is under way (from its launch until the pacing has it settled).
    bool animatingPucks() const { return animatingPucks_; }
    double aiDifficulty() const { return aiDifficulty_; }
    // The headless runner sets it before each computer turn to give each side a skill of its own.
    void setAiDifficulty(double v) { aiDifficulty_ = v; }
    // The champion's deeper search for the computer's turns (its hands those
    // of the slider's end), and the skill it expects of the other side.
    bool aiChampion() const { return aiChampion_; }
    void setAiChampion(bool on) { aiChampion_ = on; }
    void setOpponentSkill(double v) { opponentSkill_ = v; }
    bool isBlueComputer() const { return isBlueComputer_; }
    bool isRedComputer() const { return isRedComputer_; }

    // animateStep calls since the last accepted launch (the runner's trace).
    int ticksSinceLaunch() const { return ticksSinceLaunch_; }
    // Observers are told of the match's progress in the order they were
    // added. Not owned; not to be added or removed from inside a callback.
    void addObserver(BoardObserver* observer);
    void removeObserver(BoardObserver* observer);
    // Replaces every observer with `observer` (none when null).
    void setObserver(BoardObserver* observer);

    // --- Exact ticks (BoardExactTicks.cpp) ---
    // When on (online play), each accepted launch plays in exact 0.02 s ticks
    // from the launch (ExactThrow), shown at the clock's pace; off, each tick
    // simulates the clock's interval since the last.
    void setExactTicks(bool on) { exactTicks_ = on; }
    bool exactTicks() const { return exactTicks_; }
    // The throw under way in exact ticks, from its launch until it has come
    // to rest (null otherwise): its rest state is known from the launch.
    const ExactThrow* exactThrow() const { return exact_.get(); }

    // --- What the player did (BoardIntents.cpp) ---
    // A replay's outcomes: when set, each accepted throw, once at rest, ends
    // where `outcome` says (when it gives one), so that a replay goes on from
    // where the logged match really was whatever its ticks' timing.
    void setLoggedOutcomes(std::function<bool(Match::RestState&)> outcome) {
        loggedOutcome_ = std::move(outcome);
    }

    void grabPuck() override;
    void dragPuck(BoardPoint p) override;
    void throwPuck(BoardPoint velocity) override;

  private:
    friend class Puck;              // a handle on its place in match_
    friend struct BoardTestAccess;  // tests only: tests/BoardTestAccess.h

    void searchOn();
    void throwChosen(const ComputerPlayer::Choice& choice);
    void nextPuck();
    void setupActivePuck();
    void nextRound();
    void saveGame();
    void killFoulPucks();
    void collidePuck(Puck& a, Puck& withPuck);
    // Passes the match's events on to the observers.
    class EventRelay final : public MatchEvents {
      public:
        explicit EventRelay(Board& board) : board_(board) {}
        void pucksCollided(int a, int b, double approachSpeed) override;
        void bumperBounced(int puck, BoardEdge edge, double normalSpeed) override;
        void puckLeftBoard(int puck, BoardEdge edge, BoardPoint where) override;
        void foulRemoved(int puck, BoardPoint where) override;

      private:
        Board& board_;
    };
    // Where the match tells its events: nowhere while nobody listens.
    MatchEvents* events() { return observers_.empty() ? nullptr : &relay_; }

    // The moving tick's contact loop: advances every puck in play by dt,
    // resolving each contact just before it happens.
    void advanceWithContacts(double dt);
    // Tells every puck's views where the match has it.
    void showPucks();
    void showEndOfRoundAlert();
    void closeEndOfRoundAlert();
    // The turn's throw is logged and the next turn set up.
    void finishTurn();
    // The moving tick of a throw in exact ticks: the ticks due by now, the
    // pucks shown between the last and the next.
    void playExactFrame();
    void reportMotion() const;
    // The shot log: a settings change since the log's last entry, the throw
    // now at rest (logged with the record at the next turn, so the two
    // always agree), and the log begun afresh where it has none.
    void logSettingsChange();
    void keepThrowForLog();
    void appendPendingThrow();
    void logWithRecord();

    GameInfo& gi_;
    RunLoop& loop_;
    PresentationFactory& views_;
    Match match_;
    BoardCamera* bigView_ = nullptr;
    ScrollSwitch* scrollView_ = nullptr;
    ScorePanel* scoreBoard_ = nullptr;
    TurnPacing* pacing_ = nullptr;
    std::vector<std::unique_ptr<Puck>> pucks_;  // the views' handles, allPucks order
    std::vector<Puck*> allPuckPtrs_;
    TimerId animationTimer_ = 0;
    double lastAnimationTime_ = 0.0;  // seconds, run-loop clock
    AlertId alert_ = 0;
    bool animatingPucks_ = false;
    bool restTold_ = false;      // the pacing knows the throw is at rest
    double aiDifficulty_ = 0.0;  // 0.001 .. 0.99
    bool aiChampion_ = false;
    std::unique_ptr<ComputerPlayer> search_;  // the champion's, while it runs
    double opponentSkill_ = 0.99;
    bool isBlueComputer_ = false;
    bool isRedComputer_ = false;
    double initialPause_ = 0.0;  // seconds before a computer throw starts
    int ticksSinceLaunch_ = 0;
    BoardPoint launchedFrom_;  // the accepted launch, for the log
    BoardPoint launchVelocity_;
    double launchClock_ = 0.0;
    std::optional<ShotLog::Throw> throwToLog_;
    std::function<bool(Match::RestState&)> loggedOutcome_;
    bool exactTicks_ = false;
    std::unique_ptr<ExactThrow> exact_;
    template <typename F>
    void notify(F&& event) const {
        for (BoardObserver* o : observers_) event(*o);
    }

    std::vector<BoardObserver*> observers_;
    EventRelay relay_{*this};
    RandomGenerator random_;
};

}  // namespace pucklane
