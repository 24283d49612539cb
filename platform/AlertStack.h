#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/Alert.h"
#include "platform/Point.h"

namespace pucklane {

class Application;
class Painter;

// The alerts on screen, newest on top. An alert taken off the screen lives
// on until the event that closed it is over (its own button may be the code
// running), then collectGarbage() destroys it.
class AlertStack {
  public:
    explicit AlertStack(Application& application) : application_(&application) {}

    Alert::Id show(std::unique_ptr<Alert> alert);
    // Unknown ids are ignored; the handler is not called.
    void dismiss(Alert::Id id);
    Alert* find(Alert::Id id) const;
    std::size_t size() const { return alerts_.size(); }
    bool empty() const { return alerts_.empty(); }

    // The view of the topmost alert that takes a touch at p (window
    // points): one with buttons answers for the whole screen, one without
    // lets the touch through.
    View* hitTest(Point p) const;
    // The keyboard's Return or Escape: the first button of the topmost alert
    // that has buttons. False when none has.
    bool pressTopButton();
    // The topmost alert, and the topmost that has buttons; null for none.
    Alert* top() const { return alerts_.empty() ? nullptr : alerts_.back().get(); }
    Alert* topWithButtons() const;
    // The text metrics changed: lay every alert out again.
    void relayout();
    void draw(Painter& painter) const;

    void collectGarbage() { closed_.clear(); }
    void clear();

  private:
    Application* application_;
    std::vector<std::unique_ptr<Alert>> alerts_;
    std::vector<std::unique_ptr<Alert>> closed_;
    Alert::Id nextId_ = 1;
};

}  // namespace pucklane
