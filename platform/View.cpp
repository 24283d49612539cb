#include "platform/View.h"

#include <algorithm>
#include <cmath>

#include "platform/Painter.h"
#include "platform/Window.h"

namespace pucklane {

View::View(const Rect& frame) : frame_(frame), self_(std::make_shared<View*>(this)) {}

View::~View() {
    // Children are let go of first, so one that removes itself from its
    // parent while being destroyed finds none; the front-most goes first.
    std::vector<std::unique_ptr<View>> children = std::move(children_);
    children_.clear();
    for (auto& child : children) {
        child->parent_ = nullptr;
    }
    while (!children.empty()) {
        children.pop_back();
    }
}

// The weak link expires when self_ is destroyed with the view's members, so it never keeps a view
// alive. Use the pointer at once rather than storing it.
View* View::Ref::get() const {
    const std::shared_ptr<View*> p = p_.lock();
    return p ? *p : nullptr;
}

void View::setFrame(const Rect& frame) {
    frame_ = frame;
}

void View::setBounds(const Rect& bounds) {
    // The centre is read before the size changes, as it is derived from the frame. A 20 x 20 frame
    // at (10, 10) given a 40 x 40 size keeps its centre (20, 20) and moves to (0, 0).
    const Point c = center();
    boundsOrigin_ = bounds.origin;
    frame_.size = bounds.size;
    setCenter(c);
}

Point View::center() const {
    return {float(double(frame_.origin.x) + double(frame_.size.width) * 0.5),
            float(double(frame_.origin.y) + double(frame_.size.height) * 0.5)};
}

void View::setCenter(Point center) {
    frame_.origin = {float(double(center.x) - double(frame_.size.width) * 0.5),
                     float(double(center.y) - double(frame_.size.height) * 0.5)};
}

void View::setAlpha(float alpha) {
    // NaN counts as transparent rather than poisoning every colour below.
    alpha_ = alpha > 0.0f ? std::min(alpha, 1.0f) : 0.0f;
}

void View::insertChild(std::unique_ptr<View> child, std::size_t index) {
    if (!child) {
        return;
    }
    child->parent_ = this;
    // An index past the end is clamped, so the child goes in front.
    index = std::min(index, children_.size());
    children_.insert(children_.begin() + std::ptrdiff_t(index), std::move(child));
}

std::size_t View::indexOf(const View* child) const {
    for (std::size_t i = 0; i < children_.size(); ++i) {
        if (children_[i].get() == child) {
            return i;
        }
    }
    return children_.size();
}

// A set parent_ means the parent's children_ holds this view, so the index found is valid. The
// caller receives ownership: dropping the result destroys the view.
std::unique_ptr<View> View::removeFromSuperview() {
    View* parent = parent_;
    if (!parent) {
        return nullptr;
    }
    const std::size_t i = parent->indexOf(this);
    // Ownership is taken out before the erase, which would otherwise destroy this view while its
    // method runs.
    std::unique_ptr<View> self = std::move(parent->children_[i]);
    parent->children_.erase(parent->children_.begin() + std::ptrdiff_t(i));
    parent_ = nullptr;
    return self;
}

void View::bringSubviewToFront(View* child) {
    const std::size_t i = indexOf(child);
    if (i == children_.size()) {
        return;
    }
    // The child moves to the end and the rest keep their order: a, b, c, d with i = 1 becomes a,
    // c, d, b.
    std::rotate(children_.begin() + std::ptrdiff_t(i), children_.begin() + std::ptrdiff_t(i) + 1,
                children_.end());
}

void View::sendSubviewToBack(View* child) {
    const std::size_t i = indexOf(child);
    if (i == children_.size()) {
        return;
    }
    // Same idea toward the front of the list: a, b, c, d with i = 2 becomes c, a, b, d.
    std::rotate(children_.begin(), children_.begin() + std::ptrdiff_t(i),
                children_.begin() + std::ptrdiff_t(i) + 1);
}

View* View::subviewWithTag(int tag) const {
    for (const auto& child : children_) {
        if (child->tag_ == tag) {
            return child.get();
        }
    }
    return nullptr;
}

bool View::isDescendantOf(const View* ancestor) const {
    for (const View* v = this; v; v = v->parent_) {
        if (v == ancestor) {
            return true;
        }
    }
    return false;
}

View* View::rootView() {
    View* v = this;
    while (v->parent_) {
        v = v->parent_;
    }
    return v;
}

const View* View::rootView() const {
    const View* v = this;
    while (v->parent_) {
        v = v->parent_;
    }
    return v;
}

Window* View::window() const {
    // The cast gives null when the root is some other kind of view, as in a detached tree.
    return dynamic_cast<Window*>(const_cast<View*>(rootView()));
}

Application* View::application() const {
    return rootView()->rootApplication();
}

Point View::convertToSuperview(Point p) const {
    // With the frame at (10, 20) and the bounds' origin at (0, 100), the point (5, 130) becomes
    // (15, 50).
    return {frame_.origin.x + (p.x - boundsOrigin_.x), frame_.origin.y + (p.y - boundsOrigin_.y)};
}

Point View::convertFromSuperview(Point p) const {
    return {p.x - frame_.origin.x + boundsOrigin_.x, p.y - frame_.origin.y + boundsOrigin_.y};
}

// The root's own frame places it in window space: the window sits at the
// origin, and a detached tree is treated as if its root were in a window.
Point View::convertToWindow(Point p) const {
    for (const View* v = this; v; v = v->parent_) {
        p = v->convertToSuperview(p);
    }
    return p;
}

Point View::convertFromWindow(Point p) const {
    if (parent_) {
        // The recursion converts from the root downward, the reverse of convertToWindow, because
        // each step needs its point in the parent's coordinates.
        p = parent_->convertFromWindow(p);
    }
    return convertFromSuperview(p);
}

Point View::convertPoint(Point p, const View* other) const {
    const Point w = convertToWindow(p);
    return other ? other->convertFromWindow(w) : w;
}

Rect View::convertRectToWindow(const Rect& r) const {
    const Point o = convertToWindow(r.origin);
    // Views only shift their content and never scale it, so the size carries over.
    return {o, r.size};
}

bool View::pointInside(Point p) const {
    return bounds().contains(p);
}

View* View::hitTest(Point p) {
    // This test comes before the children's, so a child reaching outside its parent can't be hit
    // there, even where it is drawn.
    if (hidden_ || !userInteractionEnabled_ || alpha_ < 0.01f || !pointInside(p)) {
        return nullptr;
    }
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        View* child = it->get();
        if (View* hit = child->hitTest(child->convertFromSuperview(p))) {
            return hit;
        }
    }
    return this;
}

void View::touchesBegan(const Touch& touch) {
    if (parent_) {
        // The touch goes up unchanged, since its location is in window coordinates and not tied to
        // a view.
        parent_->touchesBegan(touch);
    }
}

void View::touchesMoved(const Touch& touch) {
    if (parent_) {
        parent_->touchesMoved(touch);
    }
}

void View::touchesEnded(const Touch& touch) {
    if (parent_) {
        parent_->touchesEnded(touch);
    }
}

void View::touchesCancelled(const Touch& touch) {
    if (parent_) {
        parent_->touchesCancelled(touch);
    }
}

void View::scrollWheel(float dy) {
    if (parent_) {
        parent_->scrollWheel(dy);
    }
}

void View::draw(Painter&) const {}

void View::drawTree(Painter& painter) const {
    if (hidden_ || !(alpha_ > 0.0f)) {
        return;
    }
    painter.save();
    painter.translate(frame_.origin);
    painter.multiplyAlpha(alpha_);
    const Rect local(0.0f, 0.0f, frame_.size.width, frame_.size.height);
    if (!backgroundColor_.isClear()) {
        painter.fillRect(local, backgroundColor_);
    }
    // The view's content is drawn in its bounds space, like its children.
    painter.translate({-boundsOrigin_.x, -boundsOrigin_.y});
    painter.setDrawingView(this);
    draw(painter);
    if (clipsToBounds_) {
        painter.clipTo(bounds());
    }
    for (const auto& child : children_) {
        child->drawTree(painter);
    }
    painter.restore();
}

}  // namespace pucklane
