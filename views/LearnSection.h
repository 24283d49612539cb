#pragma once

#include <functional>

#include "platform/View.h"

namespace pucklane {

class Button;
class GameInfo;
class Label;
class Switch;

// What the learning aids on the settings screen do; the application
// supplies it. An action left empty leaves its button unavailable.
struct LearnActions {
    std::function<void()> howToPlay;
    std::function<void()> takeBack;
    std::function<void()> watchLastMatch;
    // Whether there is a throw to take back, a finished match to watch.
    std::function<bool()> canTakeBack;
    std::function<bool()> hasLastMatch;
};

// The settings screen's learning aids and the player's record, a section of
// its own: "How to play", the "Aim guide" switch (written into the record at
// once), "Take back", "Watch the last match", and the wins and losses.
class LearnSection final : public View {
  public:
    static constexpr float kWidth = 320.0f;
    static constexpr float kHeight = 362.0f;  // every control 44 points tall

    LearnSection(Point origin, GameInfo& gi, LearnActions actions);

    // Shows the record and which actions are available now.
    void refresh();

    Button* howToPlayButton() const { return howToPlay_; }
    Switch* aimGuideSwitch() const { return aimGuide_; }
    Button* takeBackButton() const { return takeBack_; }
    Button* watchButton() const { return watch_; }
    Label* recordLabel() const { return record_; }

  private:
    GameInfo* gi_;
    LearnActions actions_;
    Button* howToPlay_ = nullptr;
    Switch* aimGuide_ = nullptr;
    Button* takeBack_ = nullptr;
    Button* watch_ = nullptr;
    Label* record_ = nullptr;
};

}  // namespace pucklane
