/*
 * Turns key presses into the grab, drag and throw intents of the board view. keyDown either moves
 * the waiting puck or starts a charge; while the charge lasts, strength is worked out from the
 * clock whenever it is asked for, and the arrows change the aim. keyUp of the key that began the
 * charge leads to release, which turns strength and aim into a velocity. readyPuck guards each of
 * these steps, so keys do nothing while pucks are moving or no person's throw is due.
 */
#include "KeyboardThrow.h"

#include <algorithm>
#include <cmath>

#include "BigBoardView.h"
#include "BigPuckView.h"
#include "engine/Board.h"
#include "platform/Painter.h"

namespace pucklane {

namespace {

constexpr float kMeterWidth = 10.0f;
constexpr float kMeterHeight = 90.0f;
constexpr float kMeterGap = 30.0f;  // from the puck's centre
constexpr Color kMeterFill{1.0f, 0.8f, 0.1f, 1.0f};
constexpr Color kMeterBack{0.0f, 0.0f, 0.0f, 0.8f};

}  // namespace

KeyboardThrow::KeyboardThrow(BigBoardView& boardView, Board& board, RunLoop& loop)
    : View(boardView.bounds()), boardView_(&boardView), board_(&board), loop_(&loop) {
    setUserInteractionEnabled(false);
}

KeyboardThrow::~KeyboardThrow() {
    loop_->invalidateTimer(redraw_);
}

BigPuckView* KeyboardThrow::readyPuck() const {
    if (board_->animatingPucks()) return nullptr;
    // The downcast relies on the view factory handing the engine a BigPuckView for each puck, as
    // MainView::createPuckViews does.
    auto* view = static_cast<BigPuckView*>(board_->activePuck().bigView());
    // The puck takes touches exactly while a person's throw waits.
    return view != nullptr && view->isUserInteractionEnabled() && !view->isHidden() ? view
                                                                                    : nullptr;
}

double KeyboardThrow::strength() const {
    if (!charging_) return 0.0;
    // Up and down again, for as long as the key is held.
    const double phase = std::fmod((loop_->now() - chargeStart_) / kFillTime, 2.0);
    // After 2.25 seconds the phase is 1.5 and the falling meter reads 0.5; at 3 seconds it is
    // empty and starts again.
    return phase <= 1.0 ? phase : 2.0 - phase;
}

bool KeyboardThrow::keyDown(Key key, bool repeat) {
    BigPuckView* puck = readyPuck();
    if (puck == nullptr) {
        charging_ = false;
        return false;
    }
    if (key == Key::Space || key == Key::Enter) {
        // Repeats of a held key must not restart the meter, nor may a key still held from before
        // begin a charge. They are still reported as handled, as is the other charge key pressed
        // meanwhile.
        if (!charging_ && !repeat) {
            charging_ = true;
            chargeKey_ = key;
            chargeStart_ = loop_->now();
            aim_ = 0.0;
            boardView_->intents().grabPuck();
            redraw_ = loop_->scheduleTimer(0.02, true, [] {});  // the meter moves
        }
        return true;
    }
    if (key != Key::Left && key != Key::Right) return false;
    const int dir = key == Key::Right ? 1 : -1;
    if (charging_) {
        // Ten steps of 0.02 from the middle reach the limit of 0.2 radians.
        aim_ = std::clamp(aim_ + dir * kAimStep, -kMaxAim, kMaxAim);
    } else {
        const BoardPoint at = puck->puck().getLocation();
        boardView_->intents().grabPuck();
        boardView_->intents().dragPuck(
            BoardPoint{std::clamp(at.x + static_cast<float>(dir) * kMoveStep, 0.0f, 1.0f), at.y});
    }
    return true;
}

bool KeyboardThrow::keyUp(Key key) {
    if (!charging_ || key != chargeKey_) return false;
    release();
    return true;
}

void KeyboardThrow::release() {
    // Read before charging_ is cleared, because strength gives 0 when no charge is on.
    const double s = strength();
    charging_ = false;
    loop_->invalidateTimer(redraw_);
    redraw_ = 0;
    BigPuckView* puck = readyPuck();
    if (puck == nullptr) return;
    // Full strength reaches a little past the far end.
    const double reach = s * (static_cast<double>(puck->puck().getLocation().y) + 0.2);
    // Under a steady friction f a puck started at speed v slides v * v / (2f), solved here for v.
    // With friction 0.1, the puck at y 0.8 and a full meter, reach is 1.0 and speed about 0.45.
    const double speed = std::sqrt(2.0 * board_->friction() * reach);
    // y shrinks towards the far end, so a throw up the board has a negative y.
    const BoardPoint v{static_cast<float>(speed * std::sin(aim_)),
                       static_cast<float>(-speed * std::cos(aim_))};
    // Done before the throw so that readyPuck no longer offers this puck and a second throw can't
    // follow.
    puck->setUserInteractionEnabled(false);
    boardView_->intents().throwPuck(v);
}

void KeyboardThrow::draw(Painter& painter) const {
    if (!charging_) return;
    const BigPuckView* puck = readyPuck();
    if (puck == nullptr) return;
    const Point c = puck->center();
    // The meter on the side with more room.
    const float x = c.x < bounds().midX() ? c.x + kMeterGap : c.x - kMeterGap - kMeterWidth;
    const Rect back(x, c.y - kMeterHeight * 0.5f, kMeterWidth, kMeterHeight);
    painter.fillRect(back.insetBy(-2.0f, -2.0f), kMeterBack);
    // Measured up from the bottom edge: at strength 0.5 the lower 45 of the 90 points are filled.
    const float filled = static_cast<float>(strength()) * kMeterHeight;
    painter.fillRect(Rect(x, back.maxY() - filled, kMeterWidth, filled), kMeterFill);
    // Where it is aimed: dots along the line it would start on.
    for (int i = 1; i <= 4; ++i) {
        // The dots' centres lie 38, 52, 66 and 80 points from the puck's, along the same sine and
        // cosine that release uses.
        const float d = 24.0f + 14.0f * static_cast<float>(i);
        const Point p{c.x + d * static_cast<float>(std::sin(aim_)),
                      c.y - d * static_cast<float>(std::cos(aim_))};
        painter.fillRoundedRect(Rect(p.x - 4.0f, p.y - 4.0f, 8.0f, 8.0f), 4.0f, kMeterBack);
        painter.fillRoundedRect(Rect(p.x - 2.5f, p.y - 2.5f, 5.0f, 5.0f), 2.5f, kMeterFill);
    }
}

}  // namespace pucklane
