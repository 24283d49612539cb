#pragma once

#include <functional>

#include "platform/View.h"

namespace pucklane {

// A view that tracks one touch from touch-down to touch-up and sends its
// action to the program. The action gets the control as sender; it may
// remove or destroy the control (a button that leaves its screen), so a
// control calls it last and touches nothing of itself after it.
class Control : public View {
  public:
    using Action = std::function<void(View& sender)>;

    void setAction(Action action) { action_ = std::move(action); }
    bool isHighlighted() const { return highlighted_; }
    bool isTracking() const { return tracking_; }

    void touchesBegan(const Touch& touch) final;
    void touchesMoved(const Touch& touch) final;
    void touchesEnded(const Touch& touch) final;
    void touchesCancelled(const Touch& touch) final;

    // A finger hits it on at least kMinTarget points each way about its
    // middle, however small it is drawn.
    static constexpr float kMinTarget = 44.0f;
    bool pointInside(Point p) const override { return hitRect().contains(p); }
    Rect hitRect() const override;

    // Every control is a tab stop; Space or Enter works it as a tap would.
    bool acceptsFocus() const override { return true; }
    bool activate() override;

  protected:
    explicit Control(const Rect& frame);

    // How far outside the bounds a finger may go and still count as inside.
    virtual float touchSlop() const { return 24.0f; }
    virtual void trackingBegan(const Touch&) {}
    virtual void trackingMoved(const Touch&) {}
    // Called last on touch-up; `inside` within the slop.
    virtual void trackingEnded(const Touch&, bool /*inside*/) {}
    virtual void trackingCancelled() {}

    bool isInside(const Touch& touch) const;
    // What Space or Enter does: the action, for a plain button.
    virtual void activated() { sendAction(); }

  public:
    // Sends the action as a touch would (also for a state set from outside,
    // e.g. by the page's form for screen readers).
    void sendAction();

  private:
    Action action_;
    bool tracking_ = false;
    bool highlighted_ = false;
};

}  // namespace pucklane
