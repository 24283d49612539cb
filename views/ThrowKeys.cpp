#include "ThrowKeys.h"

namespace pucklane {

namespace {

PlayControls::Action actionAt(std::size_t i) {
    return static_cast<PlayControls::Action>(i);
}

}  // namespace

Key ThrowKeys::defaultKey(Action action) {
    switch (action) {
        case Action::Stronger:
            return Key::Up;
        case Action::Weaker:
            return Key::Down;
        case Action::AimLeft:
            return Key::Left;
        case Action::AimRight:
            return Key::Right;
        case Action::Throw:
            return Key::Space;
        case Action::MoveLeft:
            return keyOffset(Key::A, 0);
        case Action::MoveRight:
            return keyOffset(Key::A, 'D' - 'A');
    }
    return Key::Other;
}

bool ThrowKeys::canUse(Key key) {
    return key != Key::Tab && key != Key::Escape && key != Key::Other &&
           static_cast<int>(key) >= 0 && key <= Key::Digit9;
}

Key ThrowKeys::keyFor(const PlayControls& controls, Action action) {
    const int kept = controls.key(action);
    const Key key = static_cast<Key>(kept);
    return kept != PlayControls::kDefaultKey && canUse(key) ? key : defaultKey(action);
}

std::optional<ThrowKeys::Action> ThrowKeys::actionOf(const PlayControls& controls, Key key) {
    for (std::size_t i = 0; i < PlayControls::kActions; ++i) {
        if (keyFor(controls, actionAt(i)) == key) return actionAt(i);
    }
    if (key == Key::Enter) return Action::Throw;
    return std::nullopt;
}

void ThrowKeys::assign(PlayControls& controls, Action action, Key key) {
    if (!canUse(key)) return;
    const Key old = keyFor(controls, action);
    for (std::size_t i = 0; i < PlayControls::kActions; ++i) {
        if (actionAt(i) != action && keyFor(controls, actionAt(i)) == key) {
            controls.setKey(actionAt(i), static_cast<std::int32_t>(old));
        }
    }
    controls.setKey(action, static_cast<std::int32_t>(key));
}

std::string ThrowKeys::actionName(Action action) {
    switch (action) {
        case Action::Stronger:
            return "Stronger";
        case Action::Weaker:
            return "Weaker";
        case Action::AimLeft:
            return "Aim left";
        case Action::AimRight:
            return "Aim right";
        case Action::Throw:
            return "Throw";
        case Action::MoveLeft:
            return "Move left";
        case Action::MoveRight:
            return "Move right";
    }
    return {};
}

std::string ThrowKeys::howToThrow(const PlayControls& c) {
    auto k = [&](Action a) { return keyName(keyFor(c, a)); };
    return k(Action::Stronger) + " and " + k(Action::Weaker) + " set the strength, " +
           k(Action::AimLeft) + " and " + k(Action::AimRight) + " aim, " + k(Action::Throw) +
           " throws (held with no strength set, it fills the meter)";
}

std::string ThrowKeys::howToThrowNow(const PlayControls& controls, bool lastInputWasKey) {
    if (lastInputWasKey) return howToThrow(controls);
    if (!controls.throwByButtons()) return {};
    return "Set the strength with + and \xE2\x88\x92, aim with \xE2\x97\x80 \xE2\x96\xB6, then tap "
           "Throw";
}

}  // namespace pucklane
