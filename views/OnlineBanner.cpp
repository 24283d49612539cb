#include "views/OnlineBanner.h"

#include <algorithm>

#include "platform/Application.h"
#include "platform/Button.h"
#include "platform/Label.h"
#include "views/BigBoardView.h"
#include "views/MainView.h"

namespace pucklane {

namespace {
constexpr float kRematchWidth = 84.0f;
constexpr float kHeight = 36.0f;
}  // namespace

Rect OnlineBanner::frameIn(const MainView& game) {
    const Rect b = game.bounds();
    float left = b.minX() + 62.0f;
    float right = b.maxX() - 2.0f;
    if (const BigBoardView* board = game.bigView()) {
        const View* wood = board->bgView();
        const Rect f = wood->frame();
        left = std::max(left, wood->superview()->convertPoint(f.origin, &game).x);
        right = std::min(right, wood->superview()->convertPoint(Point{f.maxX(), 0.0f}, &game).x);
    }
    return Rect(left, b.maxY() - 60.0f, right - left, kHeight);
}

OnlineBanner::OnlineBanner(const Rect& frame, std::function<void()> rematch) : View(frame) {
    const Rect b = bounds();
    auto label = std::make_unique<Label>(b);
    label->setFont(Font::boldSystem(14.0f));
    // A long note wraps to a second line, drawn smaller where it must be.
    label->setNumberOfLines(2);
    label->setTextAlignment(TextAlignment::Center);
    label->setTextColor(Color::white());
    label->setBackgroundColor(Color{0.0f, 0.0f, 0.0f, 0.6f});
    label_ = addSubview(std::move(label));
    auto button = std::make_unique<Button>(
        Rect(b.maxX() - kRematchWidth - 2.0f, 2.0f, kRematchWidth, b.size.height - 4.0f),
        "Rematch");
    button->setFont(Font::boldSystem(13.0f));
    button->setAction([rematch = std::move(rematch)](View&) {
        if (rematch) rematch();
    });
    button->setHidden(true);
    rematch_ = addSubview(std::move(button));
}

void OnlineBanner::setNote(const std::string& note, bool urgent) {
    label_->setText(note);
    label_->setBackgroundColor(urgent ? Color{0.55f, 0.12f, 0.08f, 0.85f}
                                      : Color{0.0f, 0.0f, 0.0f, 0.6f});
}

const std::string& OnlineBanner::note() const {
    return label_->text();
}

void OnlineBanner::setRematchShown(bool shown) {
    rematch_->setHidden(!shown);
    // The note keeps clear of the button.
    Rect f = bounds();
    // The button is 84 wide and ends 2 points short of the right edge, so its left side is 86 from
    // that edge; taking 88 off the label leaves a gap of 2.
    if (shown) f.size.width -= kRematchWidth + 4.0f;
    label_->setFrame(f);
}

bool OnlineBanner::isRematchShown() const {
    return !rematch_->isHidden();
}

bool OnlineBanner::pointInside(Point p) const {
    // The board under the note stays the board's.
    return isRematchShown() && rematch_->frame().contains(p);
}

}  // namespace pucklane
