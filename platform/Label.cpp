/*
 * Passes its text, font, colour, alignment and line limit to the painter, which lays them out in
 * the bounds.
 */
#include "platform/Label.h"

#include "platform/Painter.h"

namespace pucklane {

Label::Label(const Rect& frame, std::string text) : View(frame), text_(std::move(text)) {
    setUserInteractionEnabled(false);
}

void Label::draw(Painter& painter) const {
    painter.drawText(text_, font_, textColor_, bounds(), alignment_, numberOfLines_);
}

}  // namespace pucklane
