#pragma once

#include "platform/View.h"

namespace pucklane {

// Shows a part of its content, which is laid out in the content's
// coordinates; the content offset is the content point at the view's top
// left. With scrolling on, a vertical drag that reaches the scroll view (a
// touch on the background or on a child that passes touches on) moves the
// content with the finger, within the content; a child that takes touches
// keeps them; the mouse wheel scrolls it the same way. No bounce, no
// momentum, no indicator.
class ScrollView : public View {
  public:
    explicit ScrollView(const Rect& frame = {});

    Size contentSize() const { return contentSize_; }
    void setContentSize(Size size) { contentSize_ = size; }
    Point contentOffset() const { return bounds().origin; }
    // Takes effect at once, unclamped: the program may show any part.
    void setContentOffset(Point offset);
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool enabled) { scrollEnabled_ = enabled; }
    bool isDragging() const { return dragging_; }

    // Scrolls as little as shows the content rectangle at `origin` (content
    // coordinates) of `size`, within the content.
    void scrollToShow(Point origin, Size size);
    // The largest vertical offset a drag reaches.
    float maxOffsetY() const;

    void touchesBegan(const Touch& touch) override;
    void touchesMoved(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
    void touchesCancelled(const Touch& touch) override;
    // The wheel moves the content as a drag of dy points would.
    void scrollWheel(float dy) override;

  private:
    // Switched off mid-drag (a child took over), the content stays; switched
    // back on, it follows from where the finger is now, without a jump.
    void scrollBy(float dy);

    Size contentSize_;
    bool scrollEnabled_ = true;
    bool dragging_ = false;
    float lastY_ = 0.0f;  // the finger's last y in window points
};

}  // namespace pucklane
