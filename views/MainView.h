#pragma once

#include <functional>
#include <memory>

#include "engine/Presentation.h"
#include "platform/View.h"

namespace pucklane {

class Application;
class BigBoardView;
class Board;
class GameInfo;
class InfoButton;
class ScoreBoard;
class ScrollView;
class SmallBoardView;

// The game screen: owns the match engine built from the record and is where
// the engine's views live. Builds those views for the engine (scroll view,
// big board, overview strip, score panel, the pucks' views) and shows its
// alerts. An info button sits on top.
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

    BoardViews createBoardViews(Board& board) override;
    PuckViews createPuckViews(Puck& puck, PuckColor color) override;
    AlertPresenter& alerts() override { return *this; }

    AlertId showAlert(const std::string& title, const std::string& message,
                      const std::string& buttonTitle) override;
    void dismissAlert(AlertId id) override;

  private:
    Application& app_;
    ScrollView* scrollView_ = nullptr;
    BigBoardView* bigView_ = nullptr;
    SmallBoardView* smallView_ = nullptr;
    ScoreBoard* scoreBoard_ = nullptr;
    InfoButton* infoButton_ = nullptr;
    // Declared last: destroyed first, while the views it talks to still exist.
    std::unique_ptr<Board> myBoard_;
};

}  // namespace pucklane
