/*
 * Tells a tap from a sideways drag by how far the finger strays from where it began, and decides
 * the new state only on lifting. The start position and the drag flag are reset when a touch
 * begins and describe that touch alone. Keyboard input skips this and flips the state directly,
 * and in both cases the state is stored before the action is sent.
 */
#include "platform/Switch.h"

#include <algorithm>
#include <cmath>

#include "platform/Painter.h"

namespace pucklane {

namespace {
// In points; a movement of exactly this much is still a tap.
constexpr float kDragThreshold = 6.0f;
}

Switch::Switch(const Rect& frame) : Control(frame) {}

void Switch::trackingBegan(const Touch& touch) {
    dragged_ = false;
    startX_ = touch.locationInView(*this).x;
}

void Switch::trackingMoved(const Touch& touch) {
    if (std::fabs(touch.locationInView(*this).x - startX_) > kDragThreshold) {
        // Stays set for the rest of the touch, so returning to the start doesn't turn a drag back
        // into a tap.
        dragged_ = true;
    }
}

void Switch::trackingEnded(const Touch& touch, bool inside) {
    // Takes the lift position into account, in case the threshold is first passed there.
    trackingMoved(touch);
    bool on = on_;
    if (dragged_) {
        // A drag counts even when it ends outside the control. At width 51 the middle is 25.5, so
        // ending at 40 means on; if it was on already, no action goes out.
        on = touch.locationInView(*this).x >= bounds().midX();
    } else if (inside) {
        on = !on_;
    }
    if (on != on_) {
        on_ = on;
        sendAction();
    }
}

void Switch::draw(Painter& painter) const {
    const Rect b = bounds();
    // Fits a track of about 1.65 to 1 into any frame and centres it. At 51 by 31 both limits leave
    // the size unchanged.
    const float h = std::min(b.size.height, b.size.width * 0.62f);
    const float w = std::min(b.size.width, h * 1.65f);
    const Rect track(b.midX() - w * 0.5f, b.midY() - h * 0.5f, w, h);
    const Color onColor{0.3f, 0.85f, 0.39f, 1.0f};
    const Color offColor{0.82f, 0.83f, 0.85f, 1.0f};
    painter.fillRoundedRect(track, h * 0.5f, on_ ? onColor : offColor);
    // The gap around the knob is 6% of the height but at least one point: 1.86 for a height of 31,
    // leaving a knob of 27.28.
    const float inset = std::max(1.0f, h * 0.06f);
    const float knob = h - 2.0f * inset;
    const float knobX = on_ ? track.maxX() - inset - knob : track.minX() + inset;
    const Rect knobRect(knobX, track.minY() + inset, knob, knob);
    painter.fillRoundedRect(knobRect.insetBy(-0.5f, -0.5f), knob * 0.5f + 0.5f,
                            Color{0.0f, 0.0f, 0.0f, 0.18f});
    painter.fillRoundedRect(knobRect, knob * 0.5f,
                            isHighlighted() ? Color{0.93f, 0.93f, 0.94f, 1.0f} : Color::white());
}

void Switch::activated() {
    on_ = !on_;
    sendAction();
}

// Right turns it on, left off, as a sideways drag would.
bool Switch::adjust(int direction) {
    // A direction that matches the present state changes nothing and sends no action.
    if ((direction > 0) == on_) return true;
    activated();
    return true;
}

}  // namespace pucklane
