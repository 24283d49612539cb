/*
 * Scrolls by moving the origin of the view's bounds, so the offset has no copy of its own. Drags
 * and the wheel both end in one step that clamps to the vertical range, while the program's direct
 * setter does not clamp. A drag is a series of differences between successive finger positions, so
 * each move must record the position for the next.
 */
#include "platform/ScrollView.h"

#include <algorithm>

namespace pucklane {

ScrollView::ScrollView(const Rect& frame) : View(frame) {
    setClipsToBounds(true);
}

void ScrollView::setContentOffset(Point offset) {
    setBounds({offset, bounds().size});
}

float ScrollView::maxOffsetY() const {
    // Content 500 high in a view 200 high gives 300; content shorter than the view gives 0.
    return std::max(0.0f, contentSize_.height - bounds().size.height);
}

void ScrollView::touchesBegan(const Touch& touch) {
    // Window points: the content moves under the finger, so the finger's
    // place in the content says nothing about how far it went.
    dragging_ = true;
    lastY_ = touch.location.y;
}

void ScrollView::touchesMoved(const Touch& touch) {
    if (!dragging_) {
        return;
    }
    const float dy = touch.location.y - lastY_;
    // Recorded even when scrolling is off, which is what prevents a jump when it comes back on.
    lastY_ = touch.location.y;
    scrollBy(dy);
}

void ScrollView::scrollWheel(float dy) {
    scrollBy(dy);
}

void ScrollView::scrollBy(float dy) {
    if (!scrollEnabled_ || dy == 0.0f) {
        return;
    }
    Point offset = contentOffset();
    // A finger moving down lowers the offset: from 100, dy = 30 gives 70. An offset the program
    // set beyond the range is pulled back into it here.
    const float y = std::clamp(offset.y - dy, 0.0f, maxOffsetY());
    if (y != offset.y) {
        offset.y = y;
        setContentOffset(offset);
    }
}

void ScrollView::touchesEnded(const Touch& touch) {
    // The lift may be at a new position, so its last stretch is applied before the drag ends.
    touchesMoved(touch);
    dragging_ = false;
}

void ScrollView::touchesCancelled(const Touch&) {
    dragging_ = false;
}

void ScrollView::scrollToShow(Point origin, Size size) {
    const float h = bounds().size.height;
    float y = contentOffset().y;
    if (origin.y + size.height > y + h) y = origin.y + size.height - h;
    // Checked second so that the top wins when the item is taller than the view: at offset 0 with
    // h = 200, an item at 250 of height 300 first gives 350, then 250. This method ignores whether
    // scrolling is enabled.
    if (origin.y < y) y = origin.y;
    y = std::clamp(y, 0.0f, std::max(0.0f, maxOffsetY()));
    setContentOffset(Point{contentOffset().x, y});
}

}  // namespace pucklane
