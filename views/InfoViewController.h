#pragma once

#include <functional>
#include <memory>

#include "InfoView.h"

namespace pucklane {

class GameInfo;
struct SettingField;

// The settings screen, the back of the game screen. Shows the record's
// settings as switches, sliders and a segmented control, recognised by their
// tags, and writes every change straight into the record. Its two buttons go
// back to the game: resume the match, or start a new one.
class InfoViewController {
  public:
    // `flipBack` is the application delegate's infoButtonPressed.
    InfoViewController(GameInfo& gi, std::function<void(View&)> flipBack);

    GameInfo& gi() const { return *gi_; }

    // Puts a "Play a friend" button on the screen, which calls `open` with
    // the screen's root view (the online match's way in). Set before the
    // view is first built.
    void setPlayFriend(std::function<void(View& screen)> open) { playFriend_ = std::move(open); }

    // The root view, built on first use; viewDidLoad then sets the controls
    // from the record. The controller owns it while it is not on screen.
    InfoView* view();
    bool isViewLoaded() const { return view_ != nullptr; }
    // Hands the view over to the window, and takes it back from it.
    std::unique_ptr<View> takeView();
    void returnView(std::unique_ptr<View> view);

    // Sets every setting's control from the record (the controls carry the
    // record's setting tags; see GameInfo::settingFields).
    void viewDidLoad();

    // A setting's control changed: writes its state into the record's field.
    void settingChanged(const SettingField& field, View& sender);
    void resumePressed(View& sender);
    void newgamePressed(View& sender);

  private:
    std::unique_ptr<InfoView> loadView();

    GameInfo* gi_;
    std::function<void(View&)> flipBack_;
    std::function<void(View&)> playFriend_;
    InfoView* view_ = nullptr;         // the view, wherever it is
    std::unique_ptr<View> ownedView_;  // set while it is not on screen
};

}  // namespace pucklane
