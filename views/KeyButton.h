#pragma once

#include <functional>
#include <utility>

#include "ThrowKeys.h"
#include "platform/Button.h"

namespace pucklane {

// A settings row's button for one keyboard action: its title names the
// action and its key ("Stronger: Up"). Pressed (a tap, a click, or Space or
// Enter with the focus on it), it waits for a key, takes the focus, and the
// next key pressed becomes the action's (Escape, or a key no throw may use,
// keeps the one it had). Writes the choice into `controls` and calls
// `changed`, which shows every action's key again (a key taken from another
// action moves to it).
class KeyButton final : public Button {
  public:
    KeyButton(const Rect& frame, PlayControls& controls, ThrowKeys::Action action);

    ThrowKeys::Action action() const { return action_; }
    bool isWaiting() const { return waiting_; }
    // Shows the action's key as `controls` has it now.
    void refresh();
    void setChanged(std::function<void()> changed) { changed_ = std::move(changed); }

    bool capturesKey(Key key) override;

  private:
    void waitForKey();

    PlayControls* controls_;
    ThrowKeys::Action action_;
    bool waiting_ = false;
    std::function<void()> changed_;
};

}  // namespace pucklane
