#include "ScoreBoard.h"

#include <cstdio>
#include <memory>
#include <string>

#include "SideColors.h"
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

ScoreBoard::ScoreBoard(const Rect& frame) : View(frame) {
    setUserInteractionEnabled(false);
    addLabel(*this, Rect(1, 3, 55, 20), Color::white(), 12, TextAlignment::Center, "SCORES");
    // Light shades of each side's colour, to read on the black behind.
    blueTotal_ = addLabel(*this, Rect(0, 25, 25, 20), kBlueText, 20, TextAlignment::Right, "");
    blueScore_ = addLabel(*this, Rect(28, 25, 30, 20), kBlueText, 15, TextAlignment::Left, "");
    redTotal_ = addLabel(*this, Rect(0, 45, 25, 20), kRedText, 20, TextAlignment::Right, "");
    redScore_ = addLabel(*this, Rect(28, 45, 30, 20), kRedText, 15, TextAlignment::Left, "");
    // Each row carries its side's puck, mark and all, in the margin beside
    // the board, so the rows are told apart without their colour.
    addMark(*this, Rect(57, 29, 12, 12), PuckColor::Blue);
    addMark(*this, Rect(57, 49, 12, 12), PuckColor::Red);
}

void ScoreBoard::setBlueScore(int blueScore, int blueTotal, int redScore, int retdTotal) {
    redTotal_->setText(formatted("%d", retdTotal));
    blueTotal_->setText(formatted("%d", blueTotal));
    redScore_->setText(formatted("+%d", redScore));
    blueScore_->setText(formatted("+%d", blueScore));
}

}  // namespace pucklane
