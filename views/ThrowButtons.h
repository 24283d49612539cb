#pragma once

#include <array>
#include <optional>

#include "engine/BoardObserver.h"
#include "platform/View.h"

namespace pucklane {

class Button;
class KeyboardThrow;

// "Throw by buttons": a row of buttons along the foot of the game screen,
// shown while a person's throw waits, for a throw made by taps alone: aim
// left and right, weaker and stronger (the strength meter and its number,
// and the aim guide where it is on, show what a throw would do), and Throw.
// They work the keyboard's throw, so the two read the same. Each is 48
// points tall and at least 44 wide, an easy target for a finger.
class ThrowButtons final : public View, public BoardObserver {
  public:
    enum Index { AimLeft, AimRight, Weaker, Stronger, Throw };
    static constexpr float kHeight = 48.0f;

    // Across the foot of `area` (the part of the game screen left to them).
    ThrowButtons(const Rect& area, KeyboardThrow& keys);

    Button* button(Index i) const { return buttons_[static_cast<std::size_t>(i)]; }

    // Shown on `side`'s turns only (the other device throws the rest).
    void throwsOnlyFor(PuckColor side) { onlySide_ = side; }

    void turnSetUp(const Board& board, PuckColor side, bool computer) override;
    void throwLaunched(const Board& board) override;

  private:
    KeyboardThrow* keys_;
    std::array<Button*, 5> buttons_{};
    std::optional<PuckColor> onlySide_;
};

}  // namespace pucklane
