#include "BigPuckView.h"

#include <cmath>
#include <memory>

#include "BigBoardView.h"
#include "PointsText.h"
#include "SideColors.h"
#include "engine/PlayerIntents.h"
#include "engine/Rules.h"
#include "platform/Application.h"

namespace pucklane {

namespace {

Rect boardSquare(const AffineTransform& toView, float side) {
    return toView.applyToRect(Rect(0.0f, 0.0f, side, side));
}

}  // namespace

BigPuckView* BigPuckView::create(PuckColor color, BigBoardView& view, Puck& puck) {
    return view.addSubview(std::make_unique<BigPuckView>(color, view, puck));
}

BigPuckView::BigPuckView(PuckColor color, BigBoardView& view, Puck& puck)
    : View(boardSquare(view.toViewCoords(), rules::kPuckSide)), puck_(&puck), boardView_(&view) {
    setHidden(true);
    View::setUserInteractionEnabled(true);

    auto image = std::make_unique<ImageView>(bounds(), puckImageName(color));
    image->setUserInteractionEnabled(false);
    imgPuck_ = addSubview(std::move(image));

    // The points on a dark backing of their own just above the puck, in the
    // side's light colour: they read at 4.5:1 and leave the puck's mark clear.
    auto label = std::make_unique<Label>(bounds(), "");
    label->setTextColor(sideTextColor(color));
    label->setFont(Font::boldSystem(15.0f));
    label->setBackgroundColor(kTextBacking);
    label->setTextAlignment(TextAlignment::Center);
    label->setUserInteractionEnabled(false);
    scoreLabel_ = addSubview(std::move(label));
}

void BigPuckView::setSmall(bool small) {
    setHidden(false);
    if (small) {
        setFrame(boardSquare(boardView_->toViewCoords(), rules::kPuckSide / 2));
        imgPuck_->setFrame(bounds());
        scoreLabel_->setHidden(true);
    } else {
        setFrame(boardSquare(boardView_->toViewCoords(), rules::kPuckSide * 2));
        const float w = bounds().size.width;
        const float h = bounds().size.height;
        const Rect middle(w * 0.25f, h * 0.25f, w * 0.5f, h * 0.5f);
        imgPuck_->setFrame(middle);
        scoreLabel_->setFrame(Rect(w * 0.5f - 10.0f, middle.minY() - 20.0f, 20.0f, 19.0f));
        scoreLabel_->setHidden(scoreLabel_->text().empty());
    }
}

void BigPuckView::setLocation(BoardPoint p) {
    setCenter(boardView_->toViewCoords().apply(Point{p.x, p.y}));
}

void BigPuckView::setScore(int points) {
    scoreLabel_->setText(pointsText(points));
    // No empty backing; shown while the puck is large.
    scoreLabel_->setHidden(scoreLabel_->text().empty() || imgPuck_->frame() == bounds());
}

BoardPoint BigPuckView::draggedPosition(const Touch& touch) const {
    const Point l = touch.locationInView(*boardView_);
    // Taking off the grab offset keeps the puck from jumping its centre to the finger. Only x is
    // clamped, to 0..1; y is left free.
    const Point centre{l.x - locInPuck_.x, l.y - locInPuck_.y};
    const Point b = boardView_->fromViewCoords().apply(centre);
    const float x = std::fmin(1.0f, std::fmax(0.0f, b.x));
    return BoardPoint{x, b.y};
}

void BigPuckView::touchesBegan(const Touch& touch) {
    boardView_->intents().grabPuck();
    const Point c = boardView_->fromViewCoords().apply(center());
    backPoint_ = BoardPoint{c.x, c.y};
    lastTime_ = backTime_ = touch.timestamp;
    const Application* app = application();
    baseTime_ = (app != nullptr ? app->now() : touch.timestamp) - lastTime_;
    const Point l = touch.locationInView(*boardView_);
    locInPuck_ = Point{l.x - center().x, l.y - center().y};
    lastPoint_ = backPoint_;
    dragging_ = true;
}

void BigPuckView::touchesMoved(const Touch& touch) {
    const BoardPoint p = draggedPosition(touch);
    const double t = touch.timestamp;
    backPoint_ = BoardPoint{static_cast<float>(backPoint_.x * 0.9 + p.x * 0.1),
                            static_cast<float>(backPoint_.y * 0.9 + p.y * 0.1)};
    backTime_ = backTime_ * 0.9 + t * 0.1;
    lastTime_ = t;
    lastPoint_ = p;
    boardView_->intents().dragPuck(p);
}

BoardPoint BigPuckView::releaseVelocity(BoardPoint p, double now) const {
    const double dt = (now - baseTime_) - backTime_;
    // On a steady clock the trail's time lies before the release; if the
    // clocks jumped there is no meaningful speed, so the puck gets none (and
    // the engine refuses the throw).
    if (!(dt > 0.0 && std::isfinite(dt))) {
        return BoardPoint{0.0f, 0.0f};
    }
    return BoardPoint{static_cast<float>(static_cast<double>(p.x - backPoint_.x) / dt),
                      static_cast<float>(static_cast<double>(p.y - backPoint_.y) / dt)};
}

BoardPoint BigPuckView::releaseVelocityNow() const {
    const Application* app = application();
    return releaseVelocity(lastPoint_, app != nullptr ? app->now() : lastTime_ + baseTime_);
}

void BigPuckView::touchesEnded(const Touch& touch) {
    const BoardPoint p = draggedPosition(touch);
    const Application* app = application();
    const BoardPoint v =
        releaseVelocity(p, app != nullptr ? app->now() : touch.timestamp + baseTime_);
    dragging_ = false;
    View::setUserInteractionEnabled(false);
    boardView_->intents().throwPuck(v);
}

}  // namespace pucklane
