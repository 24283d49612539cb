/*
 * Marks the waiting side with one view spanning both score rows and the name. turnSetUp stores the
 * side, fills in the name and shows the view; draw then frames the stored side's row, and
 * throwLaunched hides it all.
 */
#include "TurnCue.h"

#include <algorithm>
#include <memory>

#include "SideColors.h"
#include "platform/Painter.h"

namespace pucklane {

namespace {

Rect unionOf(const Rect& a, const Rect& b) {
    const float x0 = std::min(a.minX(), b.minX()), y0 = std::min(a.minY(), b.minY());
    return {x0, y0, std::max(a.maxX(), b.maxX()) - x0, std::max(a.maxY(), b.maxY()) - y0};
}

// Subtracts d, turning a rectangle in the parent's coordinates into one relative to a view whose
// origin is d: x 30 becomes 20 when d.x is 10.
Rect offsetBy(Rect r, Point d) {
    r.origin.x -= d.x;
    r.origin.y -= d.y;
    return r;
}

}  // namespace

TurnCue::TurnCue(const Rect& blueRow, const Rect& redRow, const Rect& nameFrame)
    : View(unionOf(unionOf(blueRow, redRow), nameFrame)) {
    setUserInteractionEnabled(false);
    setHidden(true);
    // Relies on the base constructor having already set the frame to the union.
    blueRow_ = offsetBy(blueRow, frame().origin);
    redRow_ = offsetBy(redRow, frame().origin);
    auto name = std::make_unique<Label>(offsetBy(nameFrame, frame().origin));
    name->setFont(Font::boldSystem(11.0f));
    name->setTextAlignment(TextAlignment::Center);
    name_ = addSubview(std::move(name));
}

void TurnCue::turnSetUp(const Board&, PuckColor side, bool computer) {
    side_ = side;
    name_->setText(computer ? "Computer" : side == PuckColor::Red ? "Red" : "Blue");
    name_->setTextColor(sideTextColor(side));
    setHidden(false);
}

void TurnCue::throwLaunched(const Board&) {
    setHidden(true);
}

void TurnCue::draw(Painter& painter) const {
    const Rect row = side_ == PuckColor::Red ? redRow_ : blueRow_;
    painter.strokeRoundedRect(row, 5.0f, 1.5f, sideTextColor(side_));
}

}  // namespace pucklane
