#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/RunLoop.h"
#include "engine/Presentation.h"
#include "platform/View.h"

namespace pucklane {

class AimGuideView;
class AimSound;
class Application;
class Announcer;
class BigBoardView;
class BigPuckView;
class CameraPacing;
class Button;
class Board;
class CueSink;
class GameInfo;
class InfoButton;
class KeyboardThrow;
class PlayerFeedback;
class ScoreBoard;
class SoundCues;
class ThrowButtons;
class TurnCue;
class ScrollView;
class SmallBoardView;

// The game screen: owns the match engine built from the record and is where
// the engine's views live. Builds those views for the engine (scroll view,
// big board, overview strip, score panel, the pucks' views) and shows its
// alerts. An info button sits on top. Over the board, notes say what the
// game did; the match's sounds go to a cue sink when one is given.
class MainView final : public View, public PresentationFactory, public AlertPresenter {
  public:
    // The engine runs on `loop` when given (a replay's clock), else on the
    // application's.
    MainView(const Rect& frame, GameInfo& gi, Application& app,
             std::function<void(View&)> infoButtonPressed, RunLoop* loop = nullptr);
    ~MainView() override;

    Board& board() const { return *myBoard_; }
    InfoButton* infoButton() const { return infoButton_; }
    ScrollView* scrollView() const { return scrollView_; }
    BigBoardView* bigView() const { return bigView_; }
    SmallBoardView* smallView() const { return smallView_; }
    ScoreBoard* scoreBoard() const { return scoreBoard_; }
    PlayerFeedback* feedback() const { return feedback_; }
    // This device throws only `side` here (an online match).
    void throwsOnlyFor(PuckColor side);
    TurnCue* turnCue() const { return turnCue_; }
    KeyboardThrow* keyboardThrow() const { return keyboardThrow_; }
    // Null unless the record has "Throw by buttons" on.
    ThrowButtons* throwButtons() const { return throwButtons_; }
    // What screen readers are told of the match (the page's live region).
    const Announcer& announcer() const { return *announcer_; }
    // Every sentence also goes to `speech` (null: none), the desktop's
    // spoken match; the turn said as the screen was built goes at once.
    void setSpeech(std::function<void(const std::string&)> speech);

    // Throws by the keyboard (KeyboardThrow); R says the last sentence
    // again, S the score.
    bool keyDown(Key key, bool repeat) override;
    bool keyUp(Key key) override;
    // Null unless the record has the aim guide on.
    AimGuideView* aimGuide() const { return aimGuide_; }

    // The match's sounds go to `sink` (null: none), which outlives the view.
    void setCueSink(CueSink* sink);
    // Shows how to throw on human turns until a throw counts, then calls
    // `accepted` once. With `howToPlay`, a "How to play" button beside the
    // hint calls it, for as long as the hint is due.
    void showHintUntilFirstThrow(std::function<void()> accepted,
                                 std::function<void()> howToPlay = {});
    Button* howToPlayButton() const { return howToPlay_; }

    BoardViews createBoardViews(Board& board) override;
    PuckViews createPuckViews(Puck& puck, PuckColor color) override;
    AlertPresenter& alerts() override { return *this; }

    // The end of a match goes to `handler` with the engine's message, when
    // set, rather than to the plain "Game Over" alert.
    void setGameOverHandler(std::function<void(const std::string& message)> handler) {
        gameOver_ = std::move(handler);
    }

    // An alert the engine asks for (by its title) is shown only when
    // `filter` says so; none set: every one.
    void setAlertFilter(std::function<bool(const std::string& title)> filter) {
        alertFilter_ = std::move(filter);
    }

    // An alert at once; with an empty button title it has no button, and
    // the engine takes it down (dismissAlert).
    AlertId showAlert(const std::string& title, const std::string& message,
                      const std::string& buttonTitle);
    AlertId showRoundEnd(int blueScore, int redScore, int blueTotal, int redTotal) override;
    AlertId showMatchEnd(int blueTotal, int redTotal) override;
    void dismissAlert(AlertId id) override;

  private:
    void announceTurn();
    // The hint names the keys when the last input was a key, the buttons
    // when they are on, else the drag.
    void showHowToThrow();
    // An alert the engine took down stays until it has been read.
    void dismissWhenRead(AlertId id);
    void dismissReadAlerts();

    Application& app_;
    ScrollView* scrollView_ = nullptr;
    BigBoardView* bigView_ = nullptr;
    SmallBoardView* smallView_ = nullptr;
    ScoreBoard* scoreBoard_ = nullptr;
    InfoButton* infoButton_ = nullptr;
    PlayerFeedback* feedback_ = nullptr;
    TurnCue* turnCue_ = nullptr;
    KeyboardThrow* keyboardThrow_ = nullptr;
    ThrowButtons* throwButtons_ = nullptr;
    std::unique_ptr<SoundCues> sounds_;
    std::unique_ptr<AimSound> aimSound_;
    std::unique_ptr<Announcer> announcer_;
    Button* howToPlay_ = nullptr;
    AimGuideView* aimGuide_ = nullptr;
    std::vector<BigPuckView*> bigPucks_;  // in the match's order
    std::function<void(const std::string&)> gameOver_;
    std::function<bool(const std::string&)> alertFilter_;
    std::function<void(const std::string&)> speech_;
    struct ShownAlert {
        AlertId id;
        double shown;  // application time
        bool taken;    // the engine has taken it down
    };
    std::vector<ShownAlert> engineAlerts_;  // the engine's, while on screen
    TimerId alertTimer_ = 0;
    std::unique_ptr<CameraPacing> pacing_;  // the board's turns; outlives it
    // Declared last: destroyed first, while the views it talks to still exist.
    std::unique_ptr<Board> myBoard_;
};

}  // namespace pucklane
