#pragma once

#include <memory>

#include "app/FirstThrowHint.h"
#include "engine/RandomGenerator.h"
#include "record/SavedGameFile.h"

namespace pucklane {

class Application;
class AudioFXCues;
class GameInfo;
class InfoViewController;
class MainView;
class View;
class Window;

// Starts the game, keeps the record for the life of the process, flips
// between the game screen and the settings screen, and saves the record when
// the program ends. It also gives the game screen its sounds and the
// first-throw hint, and makes Escape on the settings screen resume.
class PucklaneAppDelegate {
  public:
    // `savedGame` is where the record is read from at launch and saved to.
    PucklaneAppDelegate(Application& application, SavedGameFile savedGame);
    ~PucklaneAppDelegate();

    void applicationDidFinishLaunching(Application& application);
    void applicationWillTerminate(Application& application);
    // From the info button and the settings screen's two buttons.
    void infoButtonPressed(View& sender);

    Window* window() const { return window_; }
    MainView* mainView() const { return mainView_; }
    InfoViewController* infoViewController() const { return infoViewController_.get(); }
    GameInfo* info() const { return info_.get(); }
    const SavedGameFile& savedGame() const { return savedGame_; }
    const FirstThrowHint& firstThrowHint() const { return hint_; }
    bool hasSound() const { return cues_ != nullptr; }

  private:
    std::unique_ptr<MainView> makeMainView();
    void startSound();

    Application& app_;
    SavedGameFile savedGame_;
    FirstThrowHint hint_;
    std::unique_ptr<AudioFXCues> cues_;
    Window* window_ = nullptr;      // owned by the application
    MainView* mainView_ = nullptr;  // in the window while the game screen shows
    std::unique_ptr<InfoViewController> infoViewController_;
    std::unique_ptr<GameInfo> info_;  // the record, from launch until exit
    // The draws of the process: each new board continues them where the
    // discarded one stopped, as one sequence seeded once at launch.
    RandomGenerator random_;
};

}  // namespace pucklane
