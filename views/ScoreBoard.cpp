#include "ScoreBoard.h"

#include <cstdio>
#include <memory>
#include <string>

#include "SideColors.h"
#include "engine/Board.h"
#include "platform/ImageView.h"

namespace pucklane {

namespace {

Label* addLabel(View& panel, Rect frame, Color color, float size, TextAlignment alignment,
                std::string text) {
    auto label = std::make_unique<Label>(frame, std::move(text));
    label->setTextColor(color);
    label->setFont(Font::boldSystem(size));
    label->setTextAlignment(alignment);
    label->setBackgroundColor(Color::clear());
    return panel.addSubview(std::move(label));
}

void addMark(View& panel, Rect frame, PuckColor side) {
    auto mark = std::make_unique<ImageView>(frame, puckImageName(side));
    mark->setUserInteractionEnabled(false);
    panel.addSubview(std::move(mark));
}

std::string formatted(const char* format, int value) {
    char text[16];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

ScoreBoard::ScoreBoard(const Rect& frame, bool largerText) : View(frame) {
    setUserInteractionEnabled(false);
    // Larger text needs taller rows and wider numbers: the rows reach over
    // the board's edge on a dark backing, the marks go before the totals.
    const float rowH = largerText ? 30.0f : 20.0f;
    const float totalX = largerText ? 12.0f : 0.0f;
    const float totalW = largerText ? 34.0f : 25.0f;
    const float scoreX = largerText ? 48.0f : 28.0f;
    const float scoreW = largerText ? 38.0f : 30.0f;
    const float markX = largerText ? 0.0f : 58.0f;
    if (largerText) {
        auto backing = std::make_unique<View>(Rect(0, 0, scoreX + scoreW, 25.0f + 2.0f * rowH));
        backing->setBackgroundColor(kTextBacking);
        addSubview(std::move(backing));
    }
    addLabel(*this, Rect(1, 3, largerText ? 84.0f : 55.0f, largerText ? 22.0f : 20.0f),
             Color::white(), 12, TextAlignment::Center, "SCORES");
    blueRow_ = Rect(0, 25, 70, rowH);
    redRow_ = Rect(0, 25 + rowH, 70, rowH);
    if (largerText) blueRow_.size.width = redRow_.size.width = scoreX + scoreW;
    // Light shades of each side's colour, to read on the black behind.
    blueTotal_ = addLabel(*this, Rect(totalX, blueRow_.minY(), totalW, rowH), kBlueText, 20,
                          TextAlignment::Right, "");
    blueScore_ = addLabel(*this, Rect(scoreX, blueRow_.minY(), scoreW, rowH), kBlueText, 15,
                          TextAlignment::Left, "");
    redTotal_ = addLabel(*this, Rect(totalX, redRow_.minY(), totalW, rowH), kRedText, 20,
                         TextAlignment::Right, "");
    redScore_ = addLabel(*this, Rect(scoreX, redRow_.minY(), scoreW, rowH), kRedText, 15,
                         TextAlignment::Left, "");
    // Each row carries its side's puck, mark and all, in the margin beside
    // the board, so the rows are told apart without their colour.
    const float markY = (rowH - 12.0f) * 0.5f;
    addMark(*this, Rect(markX, blueRow_.minY() + markY, 12, 12), PuckColor::Blue);
    addMark(*this, Rect(markX, redRow_.minY() + markY, 12, 12), PuckColor::Red);
}

void ScoreBoard::setBlueScore(int blueScore, int blueTotal, int redScore, int retdTotal) {
    latest_[0] = blueScore;
    latest_[1] = blueTotal;
    latest_[2] = redScore;
    latest_[3] = retdTotal;
    if (holding_) return;
    redTotal_->setText(formatted("%d", retdTotal));
    blueTotal_->setText(formatted("%d", blueTotal));
    redScore_->setText(formatted("+%d", redScore));
    blueScore_->setText(formatted("+%d", blueScore));
}

}  // namespace pucklane

namespace pucklane {

void ScoreBoard::matchEnded(const Board& board) {
    holding_ = true;
    blueTotal_->setText(formatted("%d", board.match().blueTotal()));
    redTotal_->setText(formatted("%d", board.match().redTotal()));
    blueScore_->setText("");
    redScore_->setText("");
}

void ScoreBoard::throwLaunched(const Board&) {
    if (!holding_) return;
    holding_ = false;
    setBlueScore(latest_[0], latest_[1], latest_[2], latest_[3]);
}

}  // namespace pucklane
