/*
 * Builds a miniature board whose width in points is the scale for both axes, so the board's
 * proportions hold and the lines share the transform offered to markers.
 */
#include "SmallBoardView.h"

#include "BoardLines.h"

namespace pucklane {

SmallBoardView::SmallBoardView(const Rect& frame, double boardHeight) : View(frame) {
    const float w = frame.size.width;
    setFrame(
        Rect(frame.origin.x, 108.0f, w, static_cast<float>(static_cast<double>(w) * boardHeight)));
    toViewCoords_ = AffineTransform{w, 0.0f, 0.0f, w, 0.0f, 0.0f};
    fromViewCoords_ = toViewCoords_.inverted();
    setBackgroundColor(Color::brown());
    setUserInteractionEnabled(false);
    addBoardLines(*this, toViewCoords_);
}

}  // namespace pucklane
