/*
 * Paints a titled push button from the back layer to the front, and turns a touch that ends inside
 * it into the control's action.
 */
#include "platform/Button.h"

#include "platform/Painter.h"

namespace pucklane {

Button::Button(const Rect& frame, std::string title) : Control(frame), title_(std::move(title)) {}

void Button::draw(Painter& painter) const {
    const Rect r = bounds();
    const float radius = 8.0f;
    if (!borderColor_.isClear()) {
        // The border is a full shape under the face, which lies one point inside it with radius 7
        // to the border's 8.
        painter.fillRoundedRect(r, radius, borderColor_);
        painter.fillRoundedRect(r.insetBy(1.0f, 1.0f), radius - 1.0f, faceColor_);
    } else {
        painter.fillRoundedRect(r, radius, faceColor_);
    }
    if (isHighlighted()) {
        painter.fillRoundedRect(r, radius, Color{0.1f, 0.2f, 0.45f, 0.35f});
    }
    painter.drawText(title_, font_, titleColor_, r, TextAlignment::Center);
}

void Button::trackingEnded(const Touch&, bool inside) {
    if (inside) {
        sendAction();
    }
}

}  // namespace pucklane
