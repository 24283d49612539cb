#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Color.h"
#include "platform/Key.h"
#include "platform/Point.h"
#include "platform/Rect.h"
#include "platform/Touch.h"

namespace pucklane {

class Application;
class Painter;
class Window;

// A rectangle in its parent's coordinates that owns its children. Children
// are drawn over the parent's background in the order they were added and
// move with it. A view draws outside its bounds unless clipsToBounds is set.
//
// Touches go to the deepest visible, interaction-enabled view under the
// finger; a view that doesn't override a touch handler passes the touch on to
// its parent, so a plain child of a scroll view lets the scroll view drag.
class View {
  public:
    explicit View(const Rect& frame = {});
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // A link to a view that goes null when the view is destroyed.
    class Ref {
      public:
        Ref() = default;
        View* get() const;

      private:
        friend class View;
        explicit Ref(std::weak_ptr<View*> p) : p_(std::move(p)) {}
        std::weak_ptr<View*> p_;
    };
    Ref ref() const { return Ref(self_); }

    // Geometry. The frame is in the parent's coordinates; the bounds are the
    // view's own, their origin being the point shown at the top left (a
    // scroll view's content offset).
    Rect frame() const { return frame_; }
    void setFrame(const Rect& frame);
    Rect bounds() const { return {boundsOrigin_, frame_.size}; }
    // Changes the size about the centre and the origin as given.
    void setBounds(const Rect& bounds);
    Point center() const;
    void setCenter(Point center);

    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden) { hidden_ = hidden; }
    float alpha() const { return alpha_; }
    void setAlpha(float alpha);
    Color backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(Color color) { backgroundColor_ = color; }
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
    bool clipsToBounds() const { return clipsToBounds_; }
    void setClipsToBounds(bool clips) { clipsToBounds_ = clips; }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

    // The tree. addSubview puts the child above its earlier siblings and
    // returns it; a null child is ignored.
    template <class T>
    T* addSubview(std::unique_ptr<T> child) {
        T* raw = child.get();
        insertChild(std::move(child), children_.size());
        return raw;
    }
    template <class T>
    T* insertSubview(std::unique_ptr<T> child, std::size_t index) {
        T* raw = child.get();
        insertChild(std::move(child), index);
        return raw;
    }
    // Takes this view out of its parent and hands it back; null when the
    // view has no parent.
    std::unique_ptr<View> removeFromSuperview();
    void bringSubviewToFront(View* child);
    void sendSubviewToBack(View* child);
    View* superview() const { return parent_; }
    const std::vector<std::unique_ptr<View>>& subviews() const { return children_; }
    // The first direct child with the tag, or null.
    View* subviewWithTag(int tag) const;
    template <class T>
    T* subviewWithTag(int tag) const {
        return dynamic_cast<T*>(subviewWithTag(tag));
    }
    bool isDescendantOf(const View* ancestor) const;  // true for itself
    View* rootView();
    const View* rootView() const;
    // The window this view is shown in, or null while it is out of it.
    Window* window() const;
    // The application of the window (or alert) the view is in, or null.
    Application* application() const;

    // Coordinates.
    Point convertToSuperview(Point p) const;
    Point convertFromSuperview(Point p) const;
    Point convertToWindow(Point p) const;
    Point convertFromWindow(Point p) const;
    // `p` in this view to `other`'s coordinates (null: the window's).
    Point convertPoint(Point p, const View* other) const;
    Rect convertRectToWindow(const Rect& r) const;

    // Hit testing; `p` is in this view's coordinates.
    virtual bool pointInside(Point p) const;
    // The rectangle a touch hits it in, in its own coordinates (its bounds
    // unless pointInside reaches further).
    virtual Rect hitRect() const { return bounds(); }
    View* hitTest(Point p);

    virtual void touchesBegan(const Touch& touch);
    virtual void touchesMoved(const Touch& touch);
    virtual void touchesEnded(const Touch& touch);
    virtual void touchesCancelled(const Touch& touch);
    // The mouse wheel over this view: dy points, positive as a drag
    // downward. Passed up to the parent unless a view scrolls by it.
    virtual void scrollWheel(float dy);

    // The keyboard. A screen (a child of the window) gets the keys that no
    // alert and no focused control took; true when it used the key.
    virtual bool keyDown(Key key, bool repeat) {
        (void)key, (void)repeat;
        return false;
    }
    virtual bool keyUp(Key key) {
        (void)key;
        return false;
    }
    // Tab stops: a view that says yes is reached by Tab and Shift+Tab, in
    // the order of the tree, while it shows and takes touches.
    virtual bool acceptsFocus() const { return false; }
    // Space or Enter on the focused view; true when it did something.
    virtual bool activate() { return false; }
    // An arrow on the focused view: +1 right or up, -1 left or down.
    virtual bool adjust(int direction) {
        (void)direction;
        return false;
    }
    // The focused view takes any key before anything else does (a control
    // waiting to learn which key to use); Tab and Escape included.
    virtual bool capturesKey(Key key) {
        (void)key;
        return false;
    }

    // Draws the view and its children with `painter` at this view's frame.
    void drawTree(Painter& painter) const;

    // For screen readers (ScreenDescription). A view that names a dialog
    // is one, shown over what lies under it, which it keeps the keys from.
    virtual std::string accessibilityDialog() const { return {}; }
    // A control's own name; empty: the text of the label before it.
    virtual std::string accessibilityLabel() const { return {}; }
    // A group's heading, said before what it holds.
    virtual std::string accessibilityHeading() const { return {}; }
    // Left out for screen readers (a text said another way).
    bool isAccessibilityHidden() const { return accessibilityHidden_; }
    void setAccessibilityHidden(bool hidden) { accessibilityHidden_ = hidden; }

  protected:
    // Draws the view's own content in its bounds (after the background).
    virtual void draw(Painter& painter) const;
    // The application of a tree whose root this is; Window and Alert know it.
    virtual Application* rootApplication() const { return nullptr; }

  private:
    void insertChild(std::unique_ptr<View> child, std::size_t index);
    std::size_t indexOf(const View* child) const;

    Rect frame_;
    Point boundsOrigin_;
    float alpha_ = 1.0f;
    Color backgroundColor_ = Color::clear();
    bool hidden_ = false;
    bool userInteractionEnabled_ = true;
    bool clipsToBounds_ = false;
    bool accessibilityHidden_ = false;
    int tag_ = 0;
    View* parent_ = nullptr;
    std::vector<std::unique_ptr<View>> children_;
    std::shared_ptr<View*> self_;
};

}  // namespace pucklane
