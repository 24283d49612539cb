#pragma once

#include <string>

namespace pucklane {

// The keys the game's screens answer, as the toolkit hands them on (views
// know no SDL key codes). The letters and digits follow in order, so a
// player's choice of keys can be kept as the enum's number.
enum class Key {
    Left,
    Right,
    Up,
    Down,
    Space,
    Enter,
    Escape,
    Tab,
    Other,
    A,
    Z = A + 25,
    Digit0,
    Digit9 = Digit0 + 9,
    // The match's spoken repeat and score, unless a throw's keys take them.
    R = A + 17,
    S = A + 18,
};

// The key after `key` in the enum's order (B after A).
constexpr Key keyOffset(Key first, int by) {
    return static_cast<Key>(static_cast<int>(first) + by);
}

// What a key is called to the player: "Up", "Space", "A", "7".
inline std::string keyName(Key key) {
    switch (key) {
        case Key::Left:
            return "Left";
        case Key::Right:
            return "Right";
        case Key::Up:
            return "Up";
        case Key::Down:
            return "Down";
        case Key::Space:
            return "Space";
        case Key::Enter:
            return "Enter";
        case Key::Escape:
            return "Escape";
        case Key::Tab:
            return "Tab";
        default:
            break;
    }
    const int k = static_cast<int>(key);
    if (k >= static_cast<int>(Key::A) && k <= static_cast<int>(Key::Z)) {
        return std::string(1, static_cast<char>('A' + (k - static_cast<int>(Key::A))));
    }
    if (k >= static_cast<int>(Key::Digit0) && k <= static_cast<int>(Key::Digit9)) {
        return std::string(1, static_cast<char>('0' + (k - static_cast<int>(Key::Digit0))));
    }
    return "another key";
}

}  // namespace pucklane
