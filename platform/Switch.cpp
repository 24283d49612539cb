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
    const float h = std::min(b.size.height, b.size.width * 0.62f);
    const float w = std::min(b.size.width, h * 1.65f);
    const Rect track(b.midX() - w * 0.5f, b.midY() - h * 0.5f, w, h);
    // The white thumb reads at 3:1 and more on either track, and the two
    // tracks at 3:1 from each other; the off track's light edge shows it on
    // a dark backing. A mark on the free side says the state without colour:
    // a bar for on, a ring for off.
    const Color onColor{0.1f, 0.62f, 0.25f, 1.0f};
    const Color offColor{0.17f, 0.18f, 0.21f, 1.0f};
    const Color markColor{0.93f, 0.93f, 0.94f, 1.0f};
    painter.fillRoundedRect(track, h * 0.5f, on_ ? onColor : offColor);
    if (!on_) painter.strokeRoundedRect(track, h * 0.5f, 1.5f, Color{0.72f, 0.73f, 0.76f, 1.0f});
    const float inset = std::max(1.0f, h * 0.06f);
    const float knob = h - 2.0f * inset;
    const float knobX = on_ ? track.maxX() - inset - knob : track.minX() + inset;
    const Rect knobRect(knobX, track.minY() + inset, knob, knob);
    const float markX =
        on_ ? track.minX() + inset + knob * 0.5f : track.maxX() - inset - knob * 0.5f;
    const float markH = h * 0.36f;
    if (on_) {
        painter.fillRect(Rect(markX - 1.0f, track.midY() - markH * 0.5f, 2.0f, markH), markColor);
    } else {
        const Rect ring(markX - markH * 0.5f, track.midY() - markH * 0.5f, markH, markH);
        painter.strokeRoundedRect(ring, markH * 0.5f, 1.5f, markColor);
    }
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
