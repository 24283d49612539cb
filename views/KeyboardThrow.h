#pragma once

#include "core/RunLoop.h"
#include "platform/Key.h"
#include "platform/View.h"

namespace pucklane {

class BigBoardView;
class BigPuckView;
class Board;

// Throwing with the keyboard, through the same intents as a drag: on a
// person's turn the arrows move the puck along the start line; Space or
// Enter held fills a strength meter drawn beside the puck, the arrows aim
// left or right meanwhile, and letting the key go throws. The strength is
// how far up the board the puck would slide on its own (full: off the far
// end), so a throw reads the same on every friction; the meter rises and
// falls while the key is held. The layer covers the board view, takes no
// touches and draws only while a throw is being readied.
class KeyboardThrow final : public View {
  public:
    KeyboardThrow(BigBoardView& boardView, Board& board, RunLoop& loop);
    ~KeyboardThrow() override;

    bool keyDown(Key key, bool repeat) override;
    bool keyUp(Key key) override;

    bool isCharging() const { return charging_; }
    // The meter now, 0 to 1.
    double strength() const;
    // Radians off straight up the board, right positive.
    double aim() const { return aim_; }

    // How long the meter takes from empty to full, seconds.
    static constexpr double kFillTime = 1.5;
    static constexpr double kAimStep = 0.02;
    static constexpr double kMaxAim = 0.2;
    static constexpr float kMoveStep = 0.04f;

  protected:
    void draw(Painter& painter) const override;

  private:
    // The puck waiting for a person's throw, or null.
    BigPuckView* readyPuck() const;
    void release();

    BigBoardView* boardView_;
    Board* board_;
    RunLoop* loop_;
    TimerId redraw_ = 0;
    bool charging_ = false;
    Key chargeKey_ = Key::Space;
    double chargeStart_ = 0.0;
    double aim_ = 0.0;
};

}  // namespace pucklane
