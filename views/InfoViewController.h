#pragma once

#include <functional>
#include <memory>
#include <string>

#include "InfoView.h"

namespace pucklane {

class GameInfo;

// The settings screen, the back of the game screen. Shows the record's
// settings as switches, sliders and a segmented control, recognised by their
// tags, and writes every change straight into the record. Its two buttons go
// back to the game: resume the match, or start a new one.
class InfoViewController {
  public:
    // Control tags on the root view.
    enum Tag {
        BlueComputer = 10,
        RedComputer = 11,
        AiDifficulty = 12,
        Friction = 13,
        Elasticity = 14,
        BoardHeight = 15,
        GamePoints = 16,
        Bumpers = 17,
    };

    // `flipBack` is the application delegate's infoButtonPressed.
    InfoViewController(std::string nibName, GameInfo& gi, std::function<void(View&)> flipBack);

    GameInfo& gi() const { return *gi_; }

    // The root view, built on first use; viewDidLoad then sets the controls
    // from the record. The controller owns it while it is not on screen.
    InfoView* view();
    bool isViewLoaded() const { return view_ != nullptr; }
    // Hands the view over to the window, and takes it back from it.
    std::unique_ptr<View> takeView();
    void returnView(std::unique_ptr<View> view);

    void viewDidLoad();

    void blueComputerToggle(View& sender);
    void redComputerToggle(View& sender);
    void bumperChanged(View& sender);
    void aiDifficultySet(View& sender);
    void frictionValueSet(View& sender);
    void elasticityValueSet(View& sender);
    void sizeChanged(View& sender);
    void pointsChanged(View& sender);
    void resumePressed(View& sender);
    void newgamePressed(View& sender);

    // Upright portrait (1) only.
    static bool shouldAutorotateToInterfaceOrientation(int orientation) { return orientation == 1; }

  private:
    std::unique_ptr<InfoView> loadView();

    std::string nibName_;
    GameInfo* gi_;
    std::function<void(View&)> flipBack_;
    InfoView* view_ = nullptr;         // the view, wherever it is
    std::unique_ptr<View> ownedView_;  // set while it is not on screen
};

}  // namespace pucklane
