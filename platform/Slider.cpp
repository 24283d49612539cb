/*
 * Maps a value from 0 to 1 onto the path of the thumb's centre, which stops one radius short of
 * each end so the thumb stays within the bounds. Placing the thumb and reading a touch are inverse
 * calculations on the same radius and travel, and must change together. A touch first fixes the
 * grab offset, later moves subtract it, and the action goes out only when the stored value really
 * changed.
 */
#include "platform/Slider.h"

#include <algorithm>
#include <cmath>

#include "platform/Painter.h"

namespace pucklane {

namespace {
// A touch this close to the thumb's edge grabs the thumb rather than
// jumping it.
constexpr float kGrabMargin = 8.0f;
}  // namespace

Slider::Slider(const Rect& frame) : Control(frame) {}

void Slider::setValue(float value) {
    // NaN fails the comparison and so takes the 0 branch; a plain clamp would let it through.
    value_ = value > 0.0f ? std::min(value, 1.0f) : 0.0f;
}

float Slider::thumbRadius() const {
    const Rect b = bounds();
    // The thumb is as tall as the control up to 28 points: a height of 20 gives radius 10. A
    // negative height gives 0.
    return std::max(0.0f, std::min(b.size.height, 28.0f) * 0.5f);
}

float Slider::thumbCenterX() const {
    const Rect b = bounds();
    const float r = thumbRadius();
    const float travel = std::max(0.0f, b.size.width - 2.0f * r);
    // At the default 118 by 28 the radius is 14 and the travel 90, so a value of 0.5 puts the
    // centre at 59.
    return b.minX() + r + value_ * travel;
}

bool Slider::moveThumbTo(float x) {
    const Rect b = bounds();
    const float r = thumbRadius();
    const float travel = b.size.width - 2.0f * r;
    // With no room to travel the value stays as it is, and the division below is avoided.
    if (!(travel > 0.0f)) {
        return false;
    }
    const float old = value_;
    setValue((x - b.minX() - r) / travel);
    return value_ != old;
}

void Slider::trackingBegan(const Touch& touch) {
    const float x = touch.locationInView(*this).x;
    const float thumbX = thumbCenterX();
    if (std::fabs(x - thumbX) <= thumbRadius() + kGrabMargin) {
        // Remembers where on the thumb the finger landed, so the first move doesn't snap the
        // centre to it. A touch at 64 on a thumb at 59 keeps 5, and a move to 74 then aims the
        // centre at 69.
        grabOffset_ = x - thumbX;
        return;
    }
    grabOffset_ = 0.0f;
    if (moveThumbTo(x)) {
        sendAction();
    }
}

void Slider::trackingMoved(const Touch& touch) {
    if (moveThumbTo(touch.locationInView(*this).x - grabOffset_)) {
        sendAction();
    }
}

void Slider::trackingEnded(const Touch& touch, bool) {
    // The lift position counts as a last move, even outside the control.
    trackingMoved(touch);
}

void Slider::draw(Painter& painter) const {
    const Rect b = bounds();
    const float r = thumbRadius();
    const float trackH = 4.0f;
    const float y = b.midY() - trackH * 0.5f;
    const float x0 = b.minX() + r;
    const float x1 = b.maxX() - r;
    const float tx = thumbCenterX();
    // Extended by half its thickness at both ends, so the rounded caps are centred on the thumb's
    // extreme positions.
    painter.fillRoundedRect(Rect(x0 - trackH * 0.5f, y, std::max(0.0f, x1 - x0) + trackH, trackH),
                            trackH * 0.5f, Color{0.75f, 0.76f, 0.78f, 1.0f});
    painter.fillRoundedRect(Rect(x0 - trackH * 0.5f, y, std::max(0.0f, tx - x0) + trackH, trackH),
                            trackH * 0.5f, Color{0.0f, 0.48f, 1.0f, 1.0f});
    const Rect thumb(tx - r, b.midY() - r, 2.0f * r, 2.0f * r);
    painter.fillRoundedRect(thumb.insetBy(-0.5f, -0.5f), r + 0.5f, Color{0.0f, 0.0f, 0.0f, 0.2f});
    painter.fillRoundedRect(thumb, r,
                            isHighlighted() ? Color{0.92f, 0.92f, 0.93f, 1.0f} : Color::white());
}

bool Slider::adjust(int direction) {
    const float before = value_;
    // On the twentieths, so the keys reach both ends and every step reads back alike.
    setValue(std::round(value_ * 20.0f + static_cast<float>(direction)) / 20.0f);
    if (value_ != before) sendAction();
    return true;
}

}  // namespace pucklane
