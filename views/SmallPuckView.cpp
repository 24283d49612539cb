#include "SmallPuckView.h"

#include <memory>

#include "PointsText.h"
#include "SideColors.h"
#include "SmallBoardView.h"
#include "engine/Rules.h"
#include "engine/Types.h"
#include "platform/Painter.h"

namespace pucklane {

SmallPuckView* SmallPuckView::create(PuckColor color, SmallBoardView& view, Puck& puck) {
    return view.addSubview(std::make_unique<SmallPuckView>(color, view, puck));
}

SmallPuckView::SmallPuckView(PuckColor color, SmallBoardView& view, Puck& puck)
    : View(view.toViewCoords().applyToRect(Rect(0.0f, 0.0f, rules::kPuckSide, rules::kPuckSide))),
      puck_(&puck),
      boardView_(&view) {
    setUserInteractionEnabled(true);
    setHidden(true);

    auto image = std::make_unique<ImageView>(bounds(), puckImageName(color));
    imgPuck_ = addSubview(std::move(image));

    // On a dark backing of its own, wider than the puck, so the points read
    // on the brown strip.
    const float w = bounds().size.width;
    auto label = std::make_unique<Label>(Rect(w * 0.5f - 8.0f, -18.0f, 16.0f, 18.0f), "0");
    label->setTextColor(sideTextColor(color));
    label->setFont(Font::boldSystem(14.0f));
    label->setBackgroundColor(kTextBacking);
    label->setTextAlignment(TextAlignment::Center);
    label->setHidden(true);
    scoreLabel_ = addSubview(std::move(label));
}

void SmallPuckView::draw(Painter& painter) const {
    // A dark rim, so the puck's edge stands out of the brown strip at 3:1.
    const Rect rim = bounds().insetBy(-1.0f, -1.0f);
    if (rim.size.width > 2.0f) {
        painter.fillRoundedRect(rim, rim.size.width * 0.5f, Color{0.05f, 0.03f, 0.02f, 1.0f});
    }
}

void SmallPuckView::setSmall(bool small) {
    setHidden(false);
    const AffineTransform& t = boardView_->toViewCoords();
    if (small) {
        const Point origin = t.apply(Point{0.0f, 0.0f});
        setFrame(Rect(origin.x, origin.y, 0.0f, 0.0f));
    } else {
        setFrame(t.applyToRect(Rect(0.0f, 0.0f, rules::kPuckSide, rules::kPuckSide)));
    }
    // The picture has a frame of its own, set here to match the marker's new size.
    imgPuck_->setFrame(bounds());
}

void SmallPuckView::setLocation(BoardPoint p) {
    setCenter(boardView_->toViewCoords().apply(Point{p.x, p.y}));
    if (!scoreLabel_->isHidden()) boardView_->arrangeScoreLabels();
}

void SmallPuckView::setScore(int points) {
    const bool was = !scoreLabel_->isHidden();
    scoreLabel_->setText(pointsText(points));
    scoreLabel_->setHidden(points == 0);  // no empty backing
    if (was || points != 0) boardView_->arrangeScoreLabels();
}

}  // namespace pucklane
