/*
 * Draws a letter on a disc centred in the bounds, dimmed while highlighted, and sends the
 * control's action when a touch ends inside.
 */
#include "platform/InfoButton.h"

#include <algorithm>

#include "platform/Painter.h"

namespace pucklane {

namespace {
constexpr float kTouchMargin = 16.0f;
constexpr float kDisc = 20.0f;  // the drawn disc, at the most
}  // namespace

InfoButton::InfoButton(const Rect& frame) : Control(frame) {}

bool InfoButton::pointInside(Point p) const {
    return hitRect().contains(p);
}

Rect InfoButton::hitRect() const {
    // A negative inset grows the rectangle, so the default 20 by 20 frame answers over 52 by 52
    // points.
    return bounds().insetBy(-kTouchMargin, -kTouchMargin);
}

void InfoButton::draw(Painter& painter) const {
    const Rect b = bounds();
    // Small bounds shrink the disc, and its radius and letter follow: 12 by 30 gives a side of 12.
    const float side = std::min(kDisc, std::min(b.size.width, b.size.height));
    const Rect disc(b.midX() - side * 0.5f, b.midY() - side * 0.5f, side, side);
    const float alpha = isHighlighted() ? 0.55f : 0.95f;
    painter.fillRoundedRect(disc, side * 0.5f, Color::white().withAlpha(alpha));
    painter.strokeRoundedRect(disc, side * 0.5f, 1.0f, Color{0.3f, 0.35f, 0.45f, 0.6f});
    painter.drawText("i", Font::boldSystem(side * 0.75f), Color{0.16f, 0.24f, 0.4f, 1.0f}, disc,
                     TextAlignment::Center);
}

void InfoButton::trackingEnded(const Touch&, bool inside) {
    if (inside) {
        sendAction();
    }
}

}  // namespace pucklane
