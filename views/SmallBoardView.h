#pragma once

#include "platform/AffineTransform.h"
#include "platform/View.h"

namespace pucklane {

// The whole board in miniature beside the big board: a brown strip with the
// zone and foul lines, one point per 1/W of a board unit, and a marker per
// puck. Takes no part in touch handling.
class SmallBoardView final : public View {
  public:
    // frame: (x, ignored, W, ignored): the strip sits at y 108 and is
    // W x W * boardHeight points.
    SmallBoardView(const Rect& frame, double boardHeight);

    const AffineTransform& toViewCoords() const { return toViewCoords_; }
    const AffineTransform& fromViewCoords() const { return fromViewCoords_; }

    // Places the pucks' points labels where they show whole: over their
    // marker, else beside or under it, within the strip's width and clear
    // of each other, the front-most puck's first. The markers call it when
    // they move or their points change.
    void arrangeScoreLabels();

  private:
    AffineTransform toViewCoords_;
    AffineTransform fromViewCoords_;
};

}  // namespace pucklane
