#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "InfoView.h"

namespace pucklane {

class GameInfo;
class Label;
class SettingsList;
class SettingsSection;
struct SettingField;

// What a slider's setting reads as beside it ("0.30", "6.00 long").
std::string settingValueText(const SettingField& field, float value);

// The settings screen, the back of the game screen. Shows the record's
// settings as switches, sliders (each with its value) and a segmented
// control, recognised by their tags, in a scrolling list of sections (the
// match's first), and writes every change straight into the record. Its two
// buttons, under the list, go back to the game: resume the match, or start a
// new one. Other parts add their own sections with addSectionBuilder.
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

    // A part of the game with settings of its own adds its sections here,
    // before the view is first built: `builder` is called with the list
    // after the screen's own sections, each time the view is built, e.g.
    //   controller.addSectionBuilder([](SettingsList& list) {
    //       list.addSection("How to play")->addPanel(std::make_unique<...>(...));
    //   });
    using SectionBuilder = std::function<void(SettingsList&)>;
    void addSectionBuilder(SectionBuilder builder);
    SettingsList* list() const { return list_; }
    // Called after any setting changed (the shell applies the display's own
    // settings at once).
    void setChanged(std::function<void()> changed) { changed_ = std::move(changed); }
    // The control with a tag, wherever it lies in the list; null if none.
    View* controlWithTag(int tag);

    // A setting's control changed: writes its state into the record's field.
    void settingChanged(const SettingField& field, View& sender);
    void resumePressed(View& sender);
    // Asks before the match in progress is given up (at once when the
    // screen isn't shown), then starts a new one as startNewGame does.
    void newgamePressed(View& sender);
    // Resets the match fields of the record and flips back.
    void startNewGame(View& sender);

  private:
    struct ValueLabel {
        int tag;
        Label* label;
    };
    std::unique_ptr<InfoView> loadView();
    void addSettingRow(SettingsSection& section, const SettingField& field, int labelTag);
    void setUp(View& child);
    void showValue(const SettingField& field, float value);

    GameInfo* gi_;
    std::function<void(View&)> flipBack_;
    std::function<void(View&)> playFriend_;
    InfoView* view_ = nullptr;         // the view, wherever it is
    std::unique_ptr<View> ownedView_;  // set while it is not on screen
    SettingsList* list_ = nullptr;
    std::vector<ValueLabel> valueLabels_;
    std::vector<SectionBuilder> builders_;
    std::function<void()> changed_;
};

}  // namespace pucklane
