#pragma once

#include "engine/PlayerIntents.h"
#include "engine/Presentation.h"
#include "platform/AffineTransform.h"
#include "platform/ImageView.h"
#include "platform/View.h"

namespace pucklane {

class ScrollView;

// The whole board at full size, much taller than the screen, inside the
// scroll view the engine makes. Gives the puck views the transforms between
// board units and points, shows the computer icon, and is the follow camera:
// a remembered scroll position moved toward a target a little each tick and
// written into the containing scroll view's vertical content offset.
class BigBoardView final : public View, public BoardCamera {
  public:
    // frame: (x, y, W, H) with W the scroll view's width and H its height.
    // The view goes into `container`, whose content offset the camera sets;
    // what the player does on the board goes to `intents`.
    BigBoardView(const Rect& frame, double boardHeight, PlayerIntents& intents,
                 ScrollView& container);

    PlayerIntents& intents() const { return *intents_; }
    double scale() const { return scale_; }              // points per board unit
    double frameHeight() const { return frameHeight_; }  // points
    View* bgView() const { return bgView_; }
    ImageView* computerIcon() const { return computerIcon_; }
    const AffineTransform& toViewCoords() const { return toViewCoords_; }
    const AffineTransform& fromViewCoords() const { return fromViewCoords_; }

    // Camera, in the terms of the view's centre in the scroll view's content:
    // a camera position C shows content offset frameHeight / 2 - C.
    void setViewTarget(double y) override;
    void moveTowardsViewAbs(double step) override;
    void moveTowardsViewRel(double k) override;
    bool atViewTarget() const override;
    void setComputer(bool shown) override;

    // Reduced motion: the view cuts to the camera's target instead of
    // gliding after the camera.
    void setCutsCamera(bool cuts) { cutsCamera_ = cuts; }
    bool cutsCamera() const { return cutsCamera_; }

    // The part of this view the scroll view shows now, in its coordinates.
    Rect visibleRect() const;

    double currentCenterY() const { return currentCenter_.y; }
    double targetCenterY() const { return targetCenterY_; }

  private:
    void applyOffset();

    PlayerIntents* intents_;
    ScrollView* container_;
    double scale_;
    double frameHeight_;
    double boundHeight_;  // the visible window's height, points
    Point currentCenter_;
    double targetCenterY_ = 0.0;
    bool cutsCamera_ = false;
    View* bgView_ = nullptr;
    ImageView* computerIcon_ = nullptr;
    AffineTransform toViewCoords_;
    AffineTransform fromViewCoords_;
};

}  // namespace pucklane
