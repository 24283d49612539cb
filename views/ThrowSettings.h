#pragma once

#include <vector>

namespace pucklane {

class GameInfo;
class KeyButton;
class SettingsList;
class Switch;

// The settings screen's "Throwing" section: "Throw by buttons" and "Aim by
// sound" switches and a row for each keyboard action's key (KeyButton),
// all written into the record at once.
class ThrowSettings {
  public:
    // Adds the section to `list`; its controls live in the list.
    ThrowSettings(SettingsList& list, GameInfo& gi);

    Switch* buttonsSwitch() const { return buttons_; }
    Switch* soundSwitch() const { return sound_; }
    const std::vector<KeyButton*>& keyButtons() const { return keys_; }

  private:
    Switch* buttons_ = nullptr;
    Switch* sound_ = nullptr;
    std::vector<KeyButton*> keys_;
};

}  // namespace pucklane
