#pragma once

#include <optional>
#include <string>

#include "platform/Key.h"
#include "record/PlayControls.h"

namespace pucklane {

// The keys of a keyboard throw, as the player chose them in the settings
// (PlayControls keeps each as the Key's number), each action's own key where
// none was chosen or the one kept is no key a throw may use.
class ThrowKeys {
  public:
    using Action = PlayControls::Action;

    // Up, Down, Left, Right, Space, A, D.
    static Key defaultKey(Action action);
    // Arrows, Space, Enter, letters and digits; never Tab or Escape, which
    // move the focus and leave screens.
    static bool canUse(Key key);
    static Key keyFor(const PlayControls& controls, Action action);
    // The action `key` works, if any. Enter throws too, unless chosen for
    // another action.
    static std::optional<Action> actionOf(const PlayControls& controls, Key key);
    // Gives `action` the key; an action that had it takes `action`'s old key,
    // so no key works two actions.
    static void assign(PlayControls& controls, Action action, Key key);
    // "Stronger", "Aim left", ...
    static std::string actionName(Action action);
    // How to throw with these keys, in a sentence for the hint and the rules.
    static std::string howToThrow(const PlayControls& controls);
    // How this player throws now: by keys when the last input was a key,
    // else by buttons when they are on; empty for the drag.
    static std::string howToThrowNow(const PlayControls& controls, bool lastInputWasKey);
};

}  // namespace pucklane
