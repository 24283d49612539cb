#pragma once

#include <functional>
#include <optional>
#include <utility>

#include "core/RunLoop.h"
#include "engine/Types.h"
#include "platform/Key.h"
#include "platform/View.h"

namespace pucklane {

class BigBoardView;
class BigPuckView;
class Board;
class PlayControls;

// Throwing with the keyboard (or the on-screen throw buttons), through the
// same intents as a drag, with no timing asked for. On a person's turn:
// Stronger and Weaker (Up, Down) set the strength in steps on a meter drawn
// beside the puck, with its number; Aim left and right (Left, Right) turn
// the throw; Move left and right (A, D) move the puck along the start line;
// Throw (Space, or Enter) throws at once with the strength set. Pressed with
// no strength set, Throw instead fills the meter for as long as it is held
// (it rises and falls), the aim keys aim meanwhile, and letting go throws.
// The strength is how far up the board the puck would slide on its own
// (full: off the far end), so a throw reads the same on every friction. The
// keys are the record's (ThrowKeys). The layer covers the board view, takes
// no touches and draws only while a throw is being readied.
class KeyboardThrow final : public View {
  public:
    KeyboardThrow(BigBoardView& boardView, Board& board, RunLoop& loop,
                  const PlayControls& controls);
    ~KeyboardThrow() override;

    bool keyDown(Key key, bool repeat) override;
    bool keyUp(Key key) override;

    bool isCharging() const { return charging_; }
    // Whether a strength was set by steps for the throw waiting.
    bool isStrengthSet() const { return set_; }
    // The meter now, 0 to 1.
    double strength() const;
    // Radians off straight up the board, right positive.
    double aim() const { return aim_; }
    // The launch a throw now would have, while one is being readied on a
    // person's turn (the aim guide draws it).
    std::optional<BoardPoint> pendingVelocity() const;

    // The actions the keys work, for the on-screen buttons too; false when
    // no person's throw waits.
    bool stepStrength(int direction);
    bool stepAim(int direction);
    bool move(int direction);
    // Throws with the strength set (half, with none set yet).
    bool throwNow();
    // Called whenever the strength or the aim of the throw waiting changed
    // (and every few frames while the meter fills).
    void setChanged(std::function<void()> changed) { changed_ = std::move(changed); }

    // How long the meter takes from empty to full, seconds.
    static constexpr double kFillTime = 1.5;
    static constexpr double kStrengthStep = 0.02;
    static constexpr double kAimStep = 0.02;
    static constexpr double kMaxAim = 0.2;
    static constexpr float kMoveStep = 0.04f;

  protected:
    void draw(Painter& painter) const override;

  private:
    // The puck waiting for a person's throw, or null.
    BigPuckView* readyPuck() const;
    BoardPoint velocityFor(const BigPuckView& puck, double strength) const;
    void launch(double strength);
    void release();
    void changed();
    void drawMeter(Painter& painter, Point c, float x, bool right) const;
    void drawAim(Painter& painter, Point c) const;

    BigBoardView* boardView_;
    Board* board_;
    RunLoop* loop_;
    const PlayControls* controls_;
    TimerId redraw_ = 0;
    bool charging_ = false;
    Key chargeKey_ = Key::Space;
    double chargeStart_ = 0.0;
    int chargeTicks_ = 0;
    bool set_ = false;
    // The strength set by steps; kept from one throw to the next.
    double level_ = 0.5;
    double aim_ = 0.0;
    std::function<void()> changed_;
};

}  // namespace pucklane
