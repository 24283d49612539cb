#include "PlayerFeedback.h"

#include <algorithm>
#include <memory>

#include "BigBoardView.h"
#include "SideColors.h"
#include "engine/Board.h"
#include "platform/Application.h"
#include "platform/ImageView.h"

namespace pucklane {

namespace {

constexpr double kHold = 3.0;  // seconds fully shown: time to read it
constexpr double kFade = 0.4;  // then fading out
constexpr double kFadeTick = 0.04;
constexpr float kNoteWidth = 240.0f;  // at the most: clear of the screen's right edge
constexpr float kNoteHeight = 26.0f;
// Turn and refusal notes sit just under the computer's icon, which is
// clear of the puck to throw; the hint above them, where the icon would be.
constexpr float kBelowIcon = 66.0f;   // points from the icon's centre
constexpr float kHintAbove = 150.0f;  // points above the notes
// Clear of the screen's right edge, and right of the score panel's rows
// (with larger text they reach over the board's left edge).
constexpr float kHintWidth = 220.0f;
constexpr float kHintShift = 10.0f;  // right of the notes' middle
constexpr Color kPlain{1.0f, 1.0f, 1.0f, 1.0f};
constexpr Color kWarning{1.0f, 0.85f, 0.3f, 1.0f};
// Dark enough that every note reads over the lightest wood.
constexpr Color kBackdrop = kTextBacking;

}  // namespace

PlayerFeedback::PlayerFeedback(BigBoardView& board, double boardHeight, Application& app)
    : View(board.bounds()),
      board_(&board),
      boardHeight_(boardHeight),
      app_(&app),
      loop_(&app.runLoop()) {
    setUserInteractionEnabled(false);
    const Point icon = board.computerIcon()->center();
    anchor_ = Point{icon.x, icon.y + kBelowIcon};
    auto hint = std::make_unique<Label>(Rect());
    hint->setFont(Font::boldSystem(12.0f));
    hint->setTextColor(kPlain);
    hint->setBackgroundColor(kBackdrop);
    hint->setTextAlignment(TextAlignment::Center);
    hint->setNumberOfLines(0);
    hint->setHidden(true);
    hint_ = addSubview(std::move(hint));
    setHintText("Drag the puck up the board and let go while it moves");
}

void PlayerFeedback::setHintText(const std::string& text) {
    // As large as its lines take at the text size in use (larger text wraps
    // it to more), within the part of the board view on screen.
    const Font font = hint_->font();
    const float w = kHintWidth;
    const int lines = std::max(2, app_->lineCount(text, font, w - 8.0f));
    const float h = std::max(44.0f, static_cast<float>(lines) * app_->lineHeight(font) + 6.0f);
    hint_->setFrame(
        Rect(anchor_.x + kHintShift - w * 0.5f, anchor_.y - kHintAbove - h * 0.5f, w, h));
    hint_->setText(text);
}

PlayerFeedback::~PlayerFeedback() {
    loop_->invalidateTimer(fadeTimer_);
}

void PlayerFeedback::showHintUntilFirstThrow(std::function<void()> accepted) {
    hintWanted_ = true;
    hintAccepted_ = std::move(accepted);
}

void PlayerFeedback::throwsOnlyFor(PuckColor side) {
    onlySide_ = side;
    // Said as the board was built: the turn it set up.
    if (announced_ != nullptr) remove(announced_);
}

std::vector<std::string> PlayerFeedback::notes() const {
    std::vector<std::string> texts;
    for (const Note& n : notes_) {
        texts.push_back(n.label->text());
    }
    return texts;
}

Label* PlayerFeedback::show(const std::string& text, Point centre, Color color) {
    const Font font = Font::boldSystem(17.0f);
    // As wide as the text, with a little room either side.
    // Wider than that (larger text), it wraps.
    const float w = std::min(kNoteWidth, app_->textWidth(text, font) + 16.0f);
    const int lines = std::max(1, app_->lineCount(text, font, w - 8.0f));
    const float h =
        std::max(kNoteHeight, static_cast<float>(lines) * app_->lineHeight(font) + 4.0f);
    auto label =
        std::make_unique<Label>(Rect(centre.x - w * 0.5f, centre.y - h * 0.5f, w, h), text);
    label->setNumberOfLines(lines);
    label->setFont(font);
    label->setTextColor(color);
    label->setBackgroundColor(kBackdrop);
    label->setTextAlignment(TextAlignment::Center);
    Label* shown = addSubview(std::move(label));
    notes_.push_back({shown, loop_->now()});
    if (fadeTimer_ == 0) {
        fadeTimer_ = loop_->scheduleTimer(kFadeTick, true, [this] { fade(); });
    }
    return shown;
}

void PlayerFeedback::announce(const std::string& text, Color color) {
    if (announced_ != nullptr) {
        remove(announced_);
    }
    announced_ = show(text, anchor_, color);
}

void PlayerFeedback::remove(Label* label) {
    if (label == announced_) {
        announced_ = nullptr;
    }
    for (auto it = notes_.begin(); it != notes_.end(); ++it) {
        if (it->label == label) {
            notes_.erase(it);
            break;
        }
    }
    label->removeFromSuperview();
}

void PlayerFeedback::showAtBoardPoint(const std::string& text, BoardPoint p, Color color) {
    show(text, board_->toViewCoords().apply(Point{p.x, p.y}), color);
}

void PlayerFeedback::fade() {
    const double now = loop_->now();
    for (auto it = notes_.begin(); it != notes_.end();) {
        // A kept note is as new until the next throw takes it away.
        if (keeps_) it->shown = now;
        const double age = now - it->shown;
        if (age >= kHold + kFade) {
            Label* gone = it->label;
            it = notes_.erase(it);
            if (gone == announced_) {
                announced_ = nullptr;
            }
            gone->removeFromSuperview();
            continue;
        }
        const double left = std::clamp((kHold + kFade - age) / kFade, 0.0, 1.0);
        it->label->setAlpha(static_cast<float>(left));
        ++it;
    }
    if (notes_.empty()) {
        loop_->invalidateTimer(fadeTimer_);
        fadeTimer_ = 0;
    }
}

void PlayerFeedback::turnSetUp(const Board& board, PuckColor side, bool computer) {
    const bool thrownHere = !computer && (!onlySide_ || side == *onlySide_);
    hint_->setHidden(!(hintWanted_ && thrownHere));
    if (onlySide_) return;
    // A refused throw sets the same turn up again: it was said already.
    if (board.match().puckNum() == announcedPuck_) {
        return;
    }
    announcedPuck_ = board.match().puckNum();
    if (computer) {
        announce("Computer", kPlain);
    } else {
        announce(side == PuckColor::Red ? "Red's turn" : "Blue's turn", sideTextColor(side));
    }
}

void PlayerFeedback::throwRefused(const Board&, ThrowRefusal reason) {
    announce(reason == ThrowRefusal::TooSlow ? "Too slow" : "Released past the line", kWarning);
}

void PlayerFeedback::throwLaunched(const Board& board) {
    hint_->setHidden(true);
    if (keeps_) {
        while (!notes_.empty()) remove(notes_.front().label);
    }
    if (onlySide_ && board.match().whoseTurn() != *onlySide_) return;  // the other device's throw
    if (hintWanted_) {
        hintWanted_ = false;
        if (hintAccepted_) {
            hintAccepted_();
        }
    }
}

void PlayerFeedback::foulRemoved(const Board&, int, BoardPoint where) {
    showAtBoardPoint("Foul", where, kWarning);
}

void PlayerFeedback::puckLeftBoard(const Board&, int, BoardEdge edge, BoardPoint where) {
    // At the edge crossed, on the board, where the eye last saw the puck.
    BoardPoint at = where;
    const float inset = 0.12f;
    switch (edge) {
        case BoardEdge::Left:
            at.x = inset;
            break;
        case BoardEdge::Right:
            at.x = 1.0f - inset;
            break;
        case BoardEdge::Far:
            at.y = 0.1f;
            break;
        case BoardEdge::Near:
            at.y = static_cast<float>(boardHeight_) - 0.1f;
            break;
    }
    at.x = std::clamp(at.x, inset, 1.0f - inset);
    at.y = std::clamp(at.y, 0.1f, static_cast<float>(boardHeight_) - 0.1f);
    showAtBoardPoint("Off", at, kPlain);
}

}  // namespace pucklane
