#include "platform/AlertStack.h"

#include <utility>

namespace pucklane {

Alert::Id AlertStack::show(std::unique_ptr<Alert> alert) {
    if (!alert) {
        return 0;
    }
    // Counts up from 1, so 0 stays free to mean that nothing was shown.
    const Alert::Id id = nextId_++;
    alert->attach(*application_, id);
    alerts_.push_back(std::move(alert));
    return id;
}

void AlertStack::dismiss(Alert::Id id) {
    for (auto it = alerts_.begin(); it != alerts_.end(); ++it) {
        if ((*it)->id() == id) {
            closed_.push_back(std::move(*it));
            alerts_.erase(it);
            // Erasing has invalidated the iterator, so the loop must not go on.
            return;
        }
    }
}

Alert* AlertStack::find(Alert::Id id) const {
    for (const auto& a : alerts_) {
        if (a->id() == id) {
            return a.get();
        }
    }
    return nullptr;
}

View* AlertStack::hitTest(Point p) const {
    for (auto it = alerts_.rbegin(); it != alerts_.rend(); ++it) {
        Alert& a = **it;
        if (View* hit = a.hitTest(a.convertFromSuperview(p))) {
            return hit;
        }
    }
    return nullptr;
}

bool AlertStack::pressTopButton() {
    for (auto it = alerts_.rbegin(); it != alerts_.rend(); ++it) {
        if ((*it)->hasButtons()) {
            (*it)->pressButton(0);
            // The press has dismissed the alert and so changed alerts_, and its handler may have
            // changed it again; the iterator can't be used any more.
            return true;
        }
    }
    return false;
}

Alert* AlertStack::topWithButtons() const {
    for (auto it = alerts_.rbegin(); it != alerts_.rend(); ++it) {
        if ((*it)->hasButtons()) return it->get();
    }
    return nullptr;
}

void AlertStack::relayout() {
    for (auto& a : alerts_) {
        a->layout();
    }
}

void AlertStack::draw(Painter& painter) const {
    for (const auto& a : alerts_) {
        a->drawTree(painter);
    }
}

void AlertStack::clear() {
    alerts_.clear();
    closed_.clear();
}

}  // namespace pucklane
