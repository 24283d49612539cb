#include "AimGuideView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "BigBoardView.h"
#include "BigPuckView.h"
#include "KeyboardThrow.h"
#include "SideColors.h"
#include "engine/Board.h"
#include "engine/Rules.h"
#include "platform/Application.h"
#include "platform/Painter.h"

namespace pucklane {

namespace {

constexpr Color kPath{1.0f, 1.0f, 1.0f, 0.45f};
constexpr Color kRest{1.0f, 1.0f, 1.0f, 0.7f};
constexpr Color kWarning{1.0f, 0.8f, 0.25f, 0.85f};
// The notes: light on a dark backing, which reads on the lightest wood.
constexpr Color kNoteText{1.0f, 0.86f, 0.4f, 1.0f};
constexpr Color kNoteBacking = kTextBacking;
constexpr float kDotSpacing = 9.0f;  // points between the path's dots
constexpr float kDot = 3.0f;
// The edge marker sits this far below the screen's top, clear of the score
// panel's title and the buttons along the top.
constexpr float kEdgeTop = 40.0f;
// And this far below a clear top (the hint's foot).
constexpr float kBelowClearTop = 4.0f;
// While the finger rests, the throw it would make slows: a frame every
// display refresh shows it as it is.
constexpr double kFrameInterval = 1.0 / 60.0;

}  // namespace

AimGuideView::AimGuideView(BigBoardView& board, const Board& match, std::vector<BigPuckView*> pucks)
    : View(board.bounds()), board_(&board), match_(&match), pucks_(std::move(pucks)) {
    setUserInteractionEnabled(false);
}

AimGuideView::~AimGuideView() {
    // Goes through the remembered loop, so cancelling doesn't depend on application() at this
    // point. An id of 0 means no timer is running.
    if (loop_ != nullptr && frameTimer_ != 0) loop_->invalidateTimer(frameTimer_);
}

// Acts only when the drag state and the timer disagree, so calling it on each draw starts no
// second timer. Without an application frameTimer_ stays 0 and the next draw tries again.
void AimGuideView::keepFramesComing(bool dragging) const {
    if (dragging && frameTimer_ == 0) {
        Application* app = application();
        if (app == nullptr) return;
        loop_ = &app->runLoop();
        frameTimer_ = loop_->scheduleTimer(kFrameInterval, true, [] {});
    } else if (!dragging && frameTimer_ != 0) {
        loop_->invalidateTimer(frameTimer_);
        frameTimer_ = 0;
    }
}

bool AimGuideView::update() const {
    const Match& match = match_->match();
    const int active = match.activePuckIndex();
    const bool dragging = active >= 0 && static_cast<std::size_t>(active) < pucks_.size() &&
                          pucks_[static_cast<std::size_t>(active)]->isDragging();
    // A throw readied by keys or buttons, when no finger drags.
    const std::optional<BoardPoint> keyed =
        !dragging && active >= 0 && keys_ != nullptr ? keys_->pendingVelocity() : std::nullopt;
    // A meter filling changes the throw every frame, as a resting finger does.
    keepFramesComing(dragging || (keyed && keys_->isCharging()));
    if (!dragging && !keyed) return false;
    const BoardPoint from = match.puck(active).location();
    const BoardPoint velocity =
        keyed ? *keyed : pucks_[static_cast<std::size_t>(active)]->releaseVelocityNow();
    if (turn_ != match.puckNum() || !sameBits(from, from_) || !sameBits(velocity, velocity_)) {
        prediction_ = AimPrediction::of(match, from, velocity);
        turn_ = match.puckNum();
        from_ = from;
        velocity_ = velocity;
        ++computations_;
        if (const Application* app = application()) computedAt_ = app->now();
    }
    return true;
}

void AimGuideView::note(Painter& painter, const std::string& text, Point centre, float size) const {
    const Font font = Font::boldSystem(size);
    Application* app = application();
    const float w = (app != nullptr ? app->textWidth(text, font) : size * 6.0f) + 10.0f;
    const float h = (app != nullptr ? app->lineHeight(font) : size * 1.2f) + 2.0f;
    const Rect seen = board_->visibleRect();
    // Within the part of the board on screen, left to right.
    const float x = std::clamp(centre.x - w * 0.5f, seen.minX() + 2.0f,
                               std::max(seen.minX() + 2.0f, seen.maxX() - w - 12.0f));
    const Rect r(x, centre.y - h * 0.5f, w, h);
    painter.fillRoundedRect(r, 4.0f, kNoteBacking);
    if (textShown_) painter.drawText(text, font, kNoteText, r, TextAlignment::Center);
}

float AimGuideView::edgeTop(const Rect& seen) const {
    float top = seen.minY() + kEdgeTop;
    if (clearTop_) {
        if (const std::optional<float> clear = clearTop_()) {
            top = std::max(top, *clear + kBelowClearTop);
        }
    }
    return top;
}

void AimGuideView::ring(Painter& painter, Point c, const Rect& seen, bool warn) const {
    const float puck = static_cast<float>(board_->scale()) * rules::kPuckSide;
    const float top = edgeTop(seen);
    atEdge_ = c.y + puck * 0.5f < top;
    if (!atEdge_) {
        ring_ = Rect(c.x - puck * 0.5f, c.y - puck * 0.5f, puck, puck);
        painter.strokeRoundedRect(ring_, puck * 0.5f, 2.0f, warn ? kWarning : kRest);
        return;
    }
    // Beyond the top: an arrow up, the ring across the board where the
    // puck would stop, and how much farther up that is, in board widths
    // (the units of the board's length in the settings).
    const float arrowH = 12.0f;
    const float cx = c.x;
    const float cy = top + arrowH + 4.0f + puck * 0.5f;
    for (int i = 0; i < 6; ++i) {
        // A chevron of dots: the arrow's head.
        const float dy = static_cast<float>(i) * 2.0f;
        const float dx = static_cast<float>(i) * 2.5f;
        for (const float sx : {cx - dx, cx + dx}) {
            painter.fillRoundedRect(Rect(sx - 1.5f, top + dy, 3.0f, 3.0f), 1.5f, kRest);
        }
    }
    ring_ = Rect(cx - puck * 0.5f, cy - puck * 0.5f, puck, puck);
    painter.strokeRoundedRect(ring_, puck * 0.5f, 2.0f, warn ? kWarning : kRest);
    const double beyond = static_cast<double>((cy - c.y) / static_cast<float>(board_->scale()));
    char text[32];
    std::snprintf(text, sizeof text, warn ? "Short, %.1f farther" : "%.1f farther", beyond);
    note(painter, text, Point{cx, cy + puck * 0.5f + 11.0f}, 12.0f);
}

void AimGuideView::draw(Painter& painter) const {
    showing_ = update();
    atEdge_ = false;
    ring_ = Rect();
    if (!showing_) return;
    const AffineTransform& toView = board_->toViewCoords();
    auto at = [&](BoardPoint p) { return toView.apply(Point{p.x, p.y}); };
    const float puck = static_cast<float>(board_->scale()) * rules::kPuckSide;
    const Rect seen = board_->visibleRect();

    if (prediction_.refusal) {
        const Point c = at(from_);
        const char* why =
            *prediction_.refusal == ThrowRefusal::TooSlow ? "Too slow" : "Past the line";
        painter.strokeRoundedRect(Rect(c.x - puck * 0.5f, c.y - puck * 0.5f, puck, puck),
                                  puck * 0.5f, 2.0f, kWarning);
        note(painter, why, Point{c.x, c.y - puck * 0.5f - 12.0f}, 12.0f);
        return;
    }
    // Dots evenly spaced along the path, wherever its ticks fall, up to
    // the clear top.
    const std::optional<float> clear = clearTop_ ? clearTop_() : std::nullopt;
    const float dotsTop = clear ? *clear + kBelowClearTop : seen.minY() - kDot;
    const std::vector<BoardPoint>& path = prediction_.path;
    float carried = kDotSpacing;  // the first dot a spacing past the puck
    for (std::size_t i = 1; i < path.size(); ++i) {
        const Point a = at(path[i - 1]);
        const Point b = at(path[i]);
        const float len = std::hypot(b.x - a.x, b.y - a.y);
        float s = kDotSpacing - carried;
        while (s <= len) {
            const float t = len > 0.0f ? s / len : 0.0f;
            const Point d{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
            if (d.y - kDot * 0.5f >= dotsTop) {
                painter.fillRoundedRect(Rect(d.x - kDot * 0.5f, d.y - kDot * 0.5f, kDot, kDot),
                                        kDot * 0.5f, kPath);
            }
            s += kDotSpacing;
        }
        carried = len - (s - kDotSpacing);
    }
    if (!prediction_.staysInPlay) {
        const Point c = at(prediction_.rest);
        const float y = std::max(c.y, edgeTop(seen) + 10.0f);
        note(painter, "Off the board", Point{c.x, y}, 12.0f);
        return;
    }
    if (prediction_.cutShort) return;  // no rest in sight: the path alone
    const Point c = at(prediction_.rest);
    ring(painter, c, seen, prediction_.foul);
    if (prediction_.foul && !atEdge_) {
        note(painter, "Short", Point{ring_.midX(), ring_.maxY() + 10.0f}, 12.0f);
    }
}

}  // namespace pucklane
