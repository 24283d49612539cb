/*
 * Divides its width evenly among the titles, turns a lifted touch into an index, and draws the
 * chosen segment in reversed colours. Touch and keyboard input store the new selection before
 * sending the action, so a handler that asks for the selection reads the new one. The program's
 * setter stores without sending. Hit testing and drawing both derive the segment width from the
 * bounds and the number of titles, so the two must stay in step.
 */
#include "platform/SegmentedControl.h"

#include <algorithm>
#include <cmath>

#include "platform/Painter.h"

namespace pucklane {

namespace {
// Deep enough for its titles to read on white, and white ones on it.
constexpr Color kTint{0.0f, 0.36f, 0.8f, 1.0f};
}  // namespace

SegmentedControl::SegmentedControl(const Rect& frame, std::vector<std::string> titles)
    : Control(frame), titles_(std::move(titles)) {}

std::string SegmentedControl::titleForSegment(int index) const {
    return index >= 0 && index < numberOfSegments() ? titles_[std::size_t(index)] : std::string();
}

void SegmentedControl::setTitle(int index, std::string title) {
    if (index >= 0 && index < numberOfSegments()) {
        titles_[std::size_t(index)] = std::move(title);
    }
}

void SegmentedControl::setSelectedSegment(int index) {
    // Storing -1 for anything out of range keeps the selection either a valid index or none.
    selected_ = index >= 0 && index < numberOfSegments() ? index : -1;
}

int SegmentedControl::segmentAt(Point p) const {
    const Rect b = bounds();
    const int n = numberOfSegments();
    // Written as a negated comparison so that a NaN width is refused along with zero and negative
    // ones, before the division below. Only x is tested; the height plays no part.
    if (n == 0 || !(b.size.width > 0.0f) || p.x < b.minX() || p.x >= b.maxX()) {
        return -1;
    }
    // With width 300 and three segments, x = 150 gives 1. The clamp catches a quotient that rounds
    // up to n just short of the right edge.
    const int i = int(std::floor((p.x - b.minX()) / (b.size.width / float(n))));
    return std::clamp(i, 0, n - 1);
}

void SegmentedControl::trackingEnded(const Touch& touch, bool inside) {
    if (!inside) {
        return;
    }
    const int segment = segmentAt(touch.locationInView(*this));
    // Lifting on the segment already selected sends nothing.
    if (segment >= 0 && segment != selected_) {
        selected_ = segment;
        sendAction();
    }
}

void SegmentedControl::draw(Painter& painter) const {
    const int n = numberOfSegments();
    const Rect b = bounds();
    if (n == 0 || !(b.size.width > 0.0f) || !(b.size.height > 0.0f)) {
        return;
    }
    // Half the height caps the radius on low controls: a height of 8 gives 4 instead of 6.
    const float radius = std::min(6.0f, b.size.height * 0.5f);
    painter.fillRoundedRect(b, radius, kTint);
    // White laid one point inside the tinted shape leaves a one-point outline.
    painter.fillRoundedRect(b.insetBy(1.0f, 1.0f), radius - 1.0f, Color::white());
    const float w = b.size.width / float(n);
    // Half the height, held between 6 and 13: a height of 20 gives 10.
    const Font font = Font::boldSystem(std::min(13.0f, std::max(6.0f, b.size.height * 0.5f)));
    for (int i = 0; i < n; ++i) {
        const Rect segment(b.minX() + w * float(i), b.minY(), w, b.size.height);
        const bool selected = i == selected_;
        if (selected) {
            // The outline's rounded shape clipped to the segment keeps the
            // end segments' corners round.
            painter.save();
            painter.clipTo(segment);
            painter.fillRoundedRect(b, radius, kTint);
            painter.restore();
        }
        if (i > 0) {
            // Centred on the boundary between two segments, and painted after this segment's fill
            // so that the fill doesn't cover it.
            painter.fillRect(Rect(segment.minX() - 0.5f, b.minY(), 1.0f, b.size.height), kTint);
        }
        painter.drawText(titles_[std::size_t(i)], font, selected ? Color::white() : kTint, segment,
                         TextAlignment::Center);
    }
}

void SegmentedControl::activated() {
    const int n = numberOfSegments();
    if (n == 0) return;
    // With nothing selected, -1 + 1 gives the first segment; from the last one the remainder
    // returns to 0.
    selected_ = (selected_ + 1) % n;
    sendAction();
}

bool SegmentedControl::adjust(int direction) {
    // The ends hold instead of wrapping. With nothing selected either direction lands on the first
    // segment, since -2 and 0 both clamp to 0.
    const int next = std::clamp(selected_ + direction, 0, numberOfSegments() - 1);
    if (next != selected_ && next >= 0) {
        selected_ = next;
        sendAction();
    }
    return true;
}

}  // namespace pucklane
