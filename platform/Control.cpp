#include "platform/Control.h"

#include <algorithm>

namespace pucklane {

Control::Control(const Rect& frame) : View(frame) {}

Rect Control::hitRect() const {
    const Rect b = bounds();
    const float dx = std::max(0.0f, (kMinTarget - b.size.width) * 0.5f);
    const float dy = std::max(0.0f, (kMinTarget - b.size.height) * 0.5f);
    return b.insetBy(-dx, -dy);
}

bool Control::activate() {
    activated();  // may destroy this control: nothing after it
    return true;
}

bool Control::isInside(const Touch& touch) const {
    const float slop = touchSlop();
    // A negative inset grows the bounds: with a slop of 24, a 100 by 40 control accepts 148 by 88.
    return bounds().insetBy(-slop, -slop).contains(touch.locationInView(*this));
}

void Control::touchesBegan(const Touch& touch) {
    tracking_ = true;
    highlighted_ = true;
    trackingBegan(touch);
}

void Control::touchesMoved(const Touch& touch) {
    if (!tracking_) {
        return;
    }
    highlighted_ = isInside(touch);
    trackingMoved(touch);
}

void Control::touchesEnded(const Touch& touch) {
    if (!tracking_) {
        return;
    }
    // Cleared first, since trackingEnded() may send the action, which may destroy this control.
    tracking_ = false;
    highlighted_ = false;
    trackingEnded(touch, isInside(touch));
}

void Control::touchesCancelled(const Touch&) {
    if (!tracking_) {
        return;
    }
    tracking_ = false;
    highlighted_ = false;
    trackingCancelled();
}

void Control::sendAction() {
    // A copy: the action may destroy this control and with it action_.
    const Action action = action_;
    if (action) {
        action(*this);
    }
}

}  // namespace pucklane
