/*
 * Draws a preview of the throw the current drag would make: dots along the predicted path, then a
 * ring or a warning where it ends. Each draw first calls update(), which finds the active puck's
 * view, asks it for its release velocity and works the prediction out again if the turn, position
 * or velocity changed. The rest of draw() reads that cached result. While a drag lasts an empty
 * repeating timer is kept running, and the first draw after the drag cancels it.
 */
#include "AimGuideView.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "BigBoardView.h"
#include "BigPuckView.h"
#include "engine/Board.h"
#include "engine/Rules.h"
#include "platform/Application.h"
#include "platform/Painter.h"

namespace pucklane {

namespace {

constexpr Color kPath{1.0f, 1.0f, 1.0f, 0.45f};
constexpr Color kRest{1.0f, 1.0f, 1.0f, 0.7f};
constexpr Color kWarning{1.0f, 0.8f, 0.25f, 0.85f};
constexpr float kDotSpacing = 9.0f;  // points between the path's dots
constexpr float kDot = 3.0f;
// While the finger rests, the throw it would make slows: frames keep coming
// so that the guide shows it.
constexpr double kFrameInterval = 1.0 / 30.0;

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
    // Must come before the early return, or the timer would outlive the drag.
    keepFramesComing(dragging);
    if (!dragging) return false;
    const BoardPoint from = match.puck(active).location();
    const BoardPoint velocity = pucks_[static_cast<std::size_t>(active)]->releaseVelocityNow();
    // The turn counts too: the same position and velocity in another turn can meet a different
    // layout of pucks.
    if (turn_ != match.puckNum() || !sameBits(from, from_) || !sameBits(velocity, velocity_)) {
        prediction_ = AimPrediction::of(match, from, velocity);
        turn_ = match.puckNum();
        from_ = from;
        velocity_ = velocity;
        ++computations_;
    }
    return true;
}

void AimGuideView::draw(Painter& painter) const {
    showing_ = update();
    if (!showing_) return;
    const AffineTransform& toView = board_->toViewCoords();
    auto at = [&](BoardPoint p) { return toView.apply(Point{p.x, p.y}); };
    const float puck = static_cast<float>(board_->scale()) * rules::kPuckSide;

    if (prediction_.refusal) {
        const Point c = at(from_);
        const char* why =
            *prediction_.refusal == ThrowRefusal::TooSlow ? "Too slow" : "Past the line";
        // A corner radius of half the side turns the square into a circle as wide as the puck.
        painter.strokeRoundedRect(Rect(c.x - puck * 0.5f, c.y - puck * 0.5f, puck, puck),
                                  puck * 0.5f, 2.0f, kWarning);
        painter.drawText(why, Font::boldSystem(12.0f), kWarning,
                         Rect(c.x - 60.0f, c.y - puck - 14.0f, 120.0f, 16.0f),
                         TextAlignment::Center);
        return;
    }
    // Dots evenly spaced along the path, wherever its ticks fall.
    const std::vector<BoardPoint>& path = prediction_.path;
    float carried = kDotSpacing;  // the first dot a spacing past the puck
    for (std::size_t i = 1; i < path.size(); ++i) {
        const Point a = at(path[i - 1]);
        const Point b = at(path[i]);
        const float len = std::hypot(b.x - a.x, b.y - a.y);
        // `carried` is the path length since the last dot. With 4 carried into a segment of 20
        // points, dots fall at 5 and 14, s stops at 23 and 6 is carried on. A segment of 3 points
        // gets no dot and carries 7.
        float s = kDotSpacing - carried;
        while (s <= len) {
            // Two equal path points give a length of 0, which must not be divided by.
            const float t = len > 0.0f ? s / len : 0.0f;
            const Point d{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
            painter.fillRoundedRect(Rect(d.x - kDot * 0.5f, d.y - kDot * 0.5f, kDot, kDot),
                                    kDot * 0.5f, kPath);
            s += kDotSpacing;
        }
        carried = len - (s - kDotSpacing);
    }
    if (!prediction_.staysInPlay) {
        const Point c = at(prediction_.rest);
        painter.drawText("Off the board", Font::boldSystem(12.0f), kWarning,
                         Rect(c.x - 60.0f, c.y - 8.0f, 120.0f, 16.0f), TextAlignment::Center);
        return;
    }
    if (prediction_.cutShort) return;  // no rest in sight: the path alone
    const Point c = at(prediction_.rest);
    // A foul still gets its ring, in the warning colour and with a word below it.
    painter.strokeRoundedRect(Rect(c.x - puck * 0.5f, c.y - puck * 0.5f, puck, puck), puck * 0.5f,
                              2.0f, prediction_.foul ? kWarning : kRest);
    if (prediction_.foul) {
        painter.drawText("Short", Font::boldSystem(11.0f), kWarning,
                         Rect(c.x - 40.0f, c.y + puck * 0.5f + 2.0f, 80.0f, 14.0f),
                         TextAlignment::Center);
    }
}

}  // namespace pucklane
