#include "KeyboardThrow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "BigBoardView.h"
#include "BigPuckView.h"
#include "ThrowKeys.h"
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

KeyboardThrow::KeyboardThrow(BigBoardView& boardView, Board& board, RunLoop& loop,
                             const PlayControls& controls)
    : View(boardView.bounds()),
      boardView_(&boardView),
      board_(&board),
      loop_(&loop),
      controls_(&controls) {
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
    if (set_ && !charging_) return level_;
    if (!charging_) return 0.0;
    // Up and down again, for as long as the key is held.
    const double phase = std::fmod((loop_->now() - chargeStart_) / kFillTime, 2.0);
    return phase <= 1.0 ? phase : 2.0 - phase;
}

BoardPoint KeyboardThrow::velocityFor(const BigPuckView& puck, double s) const {
    // Full strength reaches a little past the far end.
    const double reach = s * (static_cast<double>(puck.puck().getLocation().y) + 0.2);
    const double speed = std::sqrt(2.0 * board_->match().friction() * reach);
    return BoardPoint{static_cast<float>(speed * std::sin(aim_)),
                      static_cast<float>(-speed * std::cos(aim_))};
}

std::optional<BoardPoint> KeyboardThrow::pendingVelocity() const {
    const BigPuckView* puck = readyPuck();
    if (puck == nullptr || !(set_ || charging_)) return std::nullopt;
    return velocityFor(*puck, strength());
}

void KeyboardThrow::changed() {
    if (changed_) changed_();
}

bool KeyboardThrow::stepStrength(int direction) {
    if (readyPuck() == nullptr || charging_) return false;
    // The first step starts from the strength of the throw before.
    if (set_) level_ = std::clamp(level_ + direction * kStrengthStep, 0.0, 1.0);
    // Whole steps, so the number shown is the strength thrown.
    level_ = std::round(level_ / kStrengthStep) * kStrengthStep;
    set_ = true;
    boardView_->intents().grabPuck();
    changed();
    return true;
}

bool KeyboardThrow::stepAim(int direction) {
    if (readyPuck() == nullptr) return false;
    aim_ = std::clamp(aim_ + direction * kAimStep, -kMaxAim, kMaxAim);
    changed();
    return true;
}

bool KeyboardThrow::move(int direction) {
    BigPuckView* puck = readyPuck();
    if (puck == nullptr || charging_) return false;
    const BoardPoint at = puck->puck().getLocation();
    boardView_->intents().grabPuck();
    boardView_->intents().dragPuck(
        BoardPoint{std::clamp(at.x + static_cast<float>(direction) * kMoveStep, 0.0f, 1.0f), at.y});
    changed();
    return true;
}

bool KeyboardThrow::throwNow() {
    if (readyPuck() == nullptr || charging_) return false;
    launch(level_);
    return true;
}

bool KeyboardThrow::keyDown(Key key, bool repeat) {
    if (readyPuck() == nullptr) {
        charging_ = false;
        return false;
    }
    const std::optional<ThrowKeys::Action> action = ThrowKeys::actionOf(*controls_, key);
    if (!action) return false;
    using Action = ThrowKeys::Action;
    switch (*action) {
        case Action::Throw:
            if (charging_ || repeat) return true;
            if (set_) {
                launch(level_);  // the strength was chosen: at once
                return true;
            }
            charging_ = true;
            chargeKey_ = key;
            chargeStart_ = loop_->now();
            boardView_->intents().grabPuck();
            // The meter moves; its tone sounds every 0.16 s of it.
            chargeTicks_ = 0;
            redraw_ = loop_->scheduleTimer(0.02, true, [this] {
                if (++chargeTicks_ % 8 == 0) changed();
            });
            return true;
        case Action::Stronger:
        case Action::Weaker:
            stepStrength(*action == Action::Stronger ? 1 : -1);
            return true;
        case Action::AimLeft:
        case Action::AimRight:
            stepAim(*action == Action::AimRight ? 1 : -1);
            return true;
        case Action::MoveLeft:
        case Action::MoveRight:
            move(*action == Action::MoveRight ? 1 : -1);
            return true;
    }
    return false;
}

bool KeyboardThrow::keyUp(Key key) {
    if (!charging_ || key != chargeKey_) return false;
    release();
    return true;
}

void KeyboardThrow::release() {
    const double s = strength();
    charging_ = false;
    loop_->invalidateTimer(redraw_);
    redraw_ = 0;
    launch(s);
}

void KeyboardThrow::launch(double s) {
    BigPuckView* puck = readyPuck();
    if (puck == nullptr) return;
    const BoardPoint v = velocityFor(*puck, s);
    set_ = false;
    aim_ = 0.0;
    puck->setUserInteractionEnabled(false);
    boardView_->intents().throwPuck(v);
}

void KeyboardThrow::draw(Painter& painter) const {
    if (!charging_ && !set_ && aim_ == 0.0) return;
    const BigPuckView* puck = readyPuck();
    if (puck == nullptr) return;
    const Point c = puck->center();
    // The meter on the side with more room.
    const bool right = c.x < bounds().midX();
    const float x = right ? c.x + kMeterGap : c.x - kMeterGap - kMeterWidth;
    if (charging_ || set_) drawMeter(painter, c, x, right);
    drawAim(painter, c);
}

void KeyboardThrow::drawMeter(Painter& painter, Point c, float x, bool right) const {
    const Rect back(x, c.y - kMeterHeight * 0.5f, kMeterWidth, kMeterHeight);
    painter.fillRect(back.insetBy(-2.0f, -2.0f), kMeterBack);
    const float filled = static_cast<float>(strength()) * kMeterHeight;
    painter.fillRect(Rect(x, back.maxY() - filled, kMeterWidth, filled), kMeterFill);
    // The strength as a number out of 100, beside the meter's top.
    char text[8];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(std::lround(strength() * 100.0)));
    const Rect number(right ? x + kMeterWidth + 4.0f : x - 38.0f, back.minY() - 2.0f, 34.0f, 18.0f);
    painter.fillRoundedRect(number, 4.0f, kMeterBack);
    painter.drawText(text, Font::boldSystem(13.0f), kMeterFill, number, TextAlignment::Center);
}

void KeyboardThrow::drawAim(Painter& painter, Point c) const {
    // Where it is aimed: dots along the line it would start on.
    for (int i = 1; i <= 4; ++i) {
        const float d = 24.0f + 14.0f * static_cast<float>(i);
        const Point p{c.x + d * static_cast<float>(std::sin(aim_)),
                      c.y - d * static_cast<float>(std::cos(aim_))};
        painter.fillRoundedRect(Rect(p.x - 4.0f, p.y - 4.0f, 8.0f, 8.0f), 4.0f, kMeterBack);
        painter.fillRoundedRect(Rect(p.x - 2.5f, p.y - 2.5f, 5.0f, 5.0f), 2.5f, kMeterFill);
    }
}

}  // namespace pucklane
