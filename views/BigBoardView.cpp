#include "BigBoardView.h"

#include <cmath>
#include <memory>

#include "BoardLines.h"
#include "platform/ScrollView.h"

namespace pucklane {

BigBoardView::BigBoardView(const Rect& frame, double boardHeight, PlayerIntents& intents,
                           ScrollView& container)
    : View(frame), intents_(&intents), container_(&container) {
    const float width = frame.size.width;
    // The board is 1 unit wide with a 20 point margin on each side: a width of 320 gives a scale
    // of 280, and a board height of 4 a frame of 1160.
    scale_ = static_cast<double>(width - 40.0f);
    frameHeight_ = static_cast<double>(static_cast<float>(scale_ * boardHeight + 40));
    boundHeight_ = frame.size.height;
    setFrame(Rect(frame.origin.x, 0.0f, width, static_cast<float>(frameHeight_)));
    currentCenter_ = Point{frame.origin.x + width * 0.5f, static_cast<float>(frameHeight_ * 0.5)};

    const float s = static_cast<float>(scale_);
    toViewCoords_ = AffineTransform{s, 0.0f, 0.0f, s, 20.0f, 20.0f};
    fromViewCoords_ = toViewCoords_.inverted();
    setBackgroundColor(Color::black());

    const float height = static_cast<float>(boardHeight);
    auto bg = std::make_unique<View>(toViewCoords_.applyToRect(Rect(0.0f, 0.0f, 1.0f, height)));
    bg->setBackgroundColor(Color::brown());
    bg->addSubview(std::make_unique<ImageView>(bg->bounds(), "wood.jpg"));
    bgView_ = addSubview(std::move(bg));

    auto icon = std::make_unique<ImageView>(Rect(0.0f, 0.0f, 100.0f, 103.0f), "comp_icon.png");
    icon->setAlpha(0.4f);
    icon->setUserInteractionEnabled(false);
    computerIcon_ = addSubview(std::move(icon));
    computerIcon_->setCenter(Point{width * 0.5f, static_cast<float>(frameHeight_ - 280)});

    addBoardLines(*this, toViewCoords_);
}

void BigBoardView::setComputer(bool shown) {
    computerIcon_->setHidden(!shown);
}

void BigBoardView::setViewTarget(double y) {
    // Puts y at the window's middle, leaving the margin aside. With a frame of 1160, a window of
    // 480 and a scale of 280, y = 2 gives 260, an offset of 320. The clamps below keep the offset
    // between 0 and 680, so no space beyond the board shows.
    double target = frameHeight_ - y * scale_ + (boundHeight_ - frameHeight_) * 0.5;
    if (target > frameHeight_ * 0.5) {
        target = frameHeight_ * 0.5;
    }
    if (target < boundHeight_ - frameHeight_ * 0.5) {
        target = boundHeight_ - frameHeight_ * 0.5;
    }
    targetCenterY_ = target;
}

void BigBoardView::moveTowardsViewAbs(double step) {
    double c = currentCenter_.y;
    const double t = targetCenterY_;
    if (t < c) {
        // fmax and fmin stop the camera at the target when the step is longer than the way left.
        c = std::fmax(t, c - step);
    } else if (t > c) {
        c = std::fmin(t, c + step);
    }
    currentCenter_.y = static_cast<float>(c);
    applyOffset();
}

void BigBoardView::moveTowardsViewRel(double k) {
    const double c = currentCenter_.y;
    // k is the share of the distance kept: from 580 toward 260, 0.9 gives 548.
    currentCenter_.y = static_cast<float>(c * k + (1 - k) * targetCenterY_);
    applyOffset();
}

bool BigBoardView::atViewTarget() const {
    // A relative move only closes part of the gap, so within one point counts as there.
    return std::fabs(static_cast<double>(currentCenter_.y) - targetCenterY_) < 1.0;
}

void BigBoardView::applyOffset() {
    // Cutting shows where the camera is going at once; the camera itself
    // moves as ever, as the match's timing rests on it.
    const double shown = cutsCamera_ ? targetCenterY_ : static_cast<double>(currentCenter_.y);
    container_->setContentOffset(Point{0.0f, static_cast<float>(frameHeight_ * 0.5 - shown)});
}

Rect BigBoardView::visibleRect() const {
    const Rect seen = container_->bounds();
    const Rect f = frame();
    return Rect(seen.minX() - f.minX(), seen.minY() - f.minY(), seen.size.width, seen.size.height);
}

}  // namespace pucklane
