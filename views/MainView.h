#pragma once

#include <functional>
#include <memory>

#include "engine/Presentation.h"
#include "platform/View.h"

namespace pucklane {

class Application;
class Announcer;
class BigBoardView;
class Board;
class CueSink;
class GameInfo;
class InfoButton;
class KeyboardThrow;
class PlayerFeedback;
class ScoreBoard;
class SoundCues;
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
    MainView(const Rect& frame, GameInfo& gi, Application& app,
             std::function<void(View&)> infoButtonPressed);
    ~MainView() override;

    Board& board() const { return *myBoard_; }
    InfoButton* infoButton() const { return infoButton_; }
    ScrollView* scrollView() const { return scrollView_; }
    BigBoardView* bigView() const { return bigView_; }
    SmallBoardView* smallView() const { return smallView_; }
    ScoreBoard* scoreBoard() const { return scoreBoard_; }
    PlayerFeedback* feedback() const { return feedback_; }
    TurnCue* turnCue() const { return turnCue_; }
    KeyboardThrow* keyboardThrow() const { return keyboardThrow_; }
    // What screen readers are told of the match (the page's live region).
    const Announcer& announcer() const { return *announcer_; }

    // Throws by the keyboard (KeyboardThrow).
    bool keyDown(Key key, bool repeat) override;
    bool keyUp(Key key) override;

    // The match's sounds go to `sink` (null: none), which outlives the view.
    void setCueSink(CueSink* sink);
    // Shows how to throw on human turns until a throw counts, then calls
    // `accepted` once.
    void showHintUntilFirstThrow(std::function<void()> accepted);

    BoardViews createBoardViews(Board& board) override;
    PuckViews createPuckViews(Puck& puck, PuckColor color) override;
    AlertPresenter& alerts() override { return *this; }

    AlertId showAlert(const std::string& title, const std::string& message,
                      const std::string& buttonTitle) override;
    void dismissAlert(AlertId id) override;

  private:
    void announceTurn();

    Application& app_;
    ScrollView* scrollView_ = nullptr;
    BigBoardView* bigView_ = nullptr;
    SmallBoardView* smallView_ = nullptr;
    ScoreBoard* scoreBoard_ = nullptr;
    InfoButton* infoButton_ = nullptr;
    PlayerFeedback* feedback_ = nullptr;
    TurnCue* turnCue_ = nullptr;
    KeyboardThrow* keyboardThrow_ = nullptr;
    std::unique_ptr<SoundCues> sounds_;
    std::unique_ptr<Announcer> announcer_;
    // Declared last: destroyed first, while the views it talks to still exist.
    std::unique_ptr<Board> myBoard_;
};

}  // namespace pucklane
