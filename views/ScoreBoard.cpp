#include "ScoreBoard.h"

#include <cstdio>
#include <memory>
#include <string>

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

std::string formatted(const char* format, int value) {
    char text[16];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

ScoreBoard::ScoreBoard(const Rect& frame) : View(frame) {
    setUserInteractionEnabled(false);
    addLabel(*this, Rect(1, 3, 55, 20), Color::white(), 12, TextAlignment::Center, "SCORES");
    blueTotal_ = addLabel(*this, Rect(0, 25, 25, 20), Color{0.1f, 0.1f, 0.95f, 0.9f}, 20,
                          TextAlignment::Right, "");
    blueScore_ = addLabel(*this, Rect(28, 25, 30, 20), Color{0.2f, 0.2f, 0.9f, 0.9f}, 15,
                          TextAlignment::Left, "");
    redTotal_ = addLabel(*this, Rect(0, 45, 25, 20), Color{0.95f, 0.1f, 0.1f, 0.9f}, 20,
                         TextAlignment::Right, "");
    redScore_ = addLabel(*this, Rect(28, 45, 30, 20), Color{0.9f, 0.2f, 0.2f, 0.9f}, 15,
                         TextAlignment::Left, "");
}

void ScoreBoard::setBlueScore(int blueScore, int blueTotal, int redScore, int retdTotal) {
    redTotal_->setText(formatted("%d", retdTotal));
    blueTotal_->setText(formatted("%d", blueTotal));
    redScore_->setText(formatted("+%d", redScore));
    blueScore_->setText(formatted("+%d", blueScore));
}

}  // namespace pucklane
