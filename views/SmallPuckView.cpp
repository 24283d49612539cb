/*
 * Keeps one puck's marker on the miniature board, turning board units into points with the strip's
 * transform. The strip's view tree owns the marker, while the puck and strip are held as plain
 * pointers that must stay valid while used. The marker is hidden until setSmall, which also
 * returns it to the board's origin, so setLocation has to come after it.
 */
#include "SmallPuckView.h"

#include <memory>

#include "PointsText.h"
#include "SmallBoardView.h"
#include "engine/Rules.h"
#include "engine/Types.h"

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

    auto image = std::make_unique<ImageView>(
        bounds(), color == PuckColor::Red ? "redpuck.png" : "bluepuck.png");
    imgPuck_ = addSubview(std::move(image));

    auto label = std::make_unique<Label>(Rect(0.0f, -15.0f, bounds().size.width, 15.0f), "0");
    label->setTextColor(color == PuckColor::Red ? Color{0.6f, 0.0f, 0.0f, 1.0f} : Color::blue());
    label->setFont(Font::boldSystem(14.0f));
    label->setBackgroundColor(Color::clear());
    label->setTextAlignment(TextAlignment::Center);
    scoreLabel_ = addSubview(std::move(label));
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
    // Placing by centre suits both sizes, as a marker of zero size lands on the same point.
    setCenter(boardView_->toViewCoords().apply(Point{p.x, p.y}));
}

void SmallPuckView::setScore(int points) {
    scoreLabel_->setText(pointsText(points));
}

}  // namespace pucklane
