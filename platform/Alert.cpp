#include "platform/Alert.h"

#include <algorithm>
#include <cmath>

#include "platform/Application.h"
#include "platform/Button.h"
#include "platform/Label.h"
#include "platform/Painter.h"

namespace pucklane {

namespace {

constexpr float kPanelWidth = 270.0f;
constexpr float kMargin = 10.0f;  // least room between panel and screen edge
constexpr float kPadding = 16.0f;
constexpr float kGap = 8.0f;
constexpr float kButtonHeight = 40.0f;
constexpr float kRadius = 12.0f;
constexpr Font kTitleFont = Font::boldSystem(17.0f);
constexpr Font kMessageFont = Font::system(15.0f);
constexpr Font kButtonFont = Font::boldSystem(16.0f);

}  // namespace

Alert::Alert(std::string title, std::string message, std::vector<std::string> buttonTitles)
    : title_(std::move(title)),
      message_(std::move(message)),
      buttonTitles_(std::move(buttonTitles)) {
    // Without buttons the alert must not take touches, or it would block the screen below with no
    // way for the player to close it.
    setUserInteractionEnabled(hasButtons());
    auto titleLabel = std::make_unique<Label>(Rect{}, title_);
    titleLabel->setFont(kTitleFont);
    titleLabel->setTextColor(Color::white());
    titleLabel->setTextAlignment(TextAlignment::Center);
    titleLabel->setNumberOfLines(0);
    titleLabel_ = addSubview(std::move(titleLabel));
    auto messageLabel = std::make_unique<Label>(Rect{}, message_);
    messageLabel->setFont(kMessageFont);
    messageLabel->setTextColor(Color::white());
    messageLabel->setTextAlignment(TextAlignment::Center);
    messageLabel->setNumberOfLines(0);
    messageLabel_ = addSubview(std::move(messageLabel));
    for (std::size_t i = 0; i < buttonTitles_.size(); ++i) {
        auto button = std::make_unique<Button>(Rect{}, buttonTitles_[i]);
        button->setFont(kButtonFont);
        button->setTitleColor(Color::white());
        // A dark face under white text reads whatever the alert lies over.
        button->setFaceColor(Color{0.02f, 0.05f, 0.16f, 0.9f});
        button->setBorderColor(Color{1.0f, 1.0f, 1.0f, 0.85f});
        // Copied into the action by value, so that each button keeps its own number after the loop
        // has moved on.
        const int index = int(i);
        button->setAction([this, index](View&) { pressButton(index); });
        buttons_.push_back(addSubview(std::move(button)));
    }
}

void Alert::attach(Application& application, Id id) {
    // Must be set before layout(), which returns early without an application.
    application_ = &application;
    id_ = id;
    layout();
}

void Alert::layout() {
    if (!application_) {
        return;
    }
    Application& app = *application_;
    const Size area = Application::kAreaSize;
    setFrame(Rect({0.0f, 0.0f}, area));
    const float width = std::min(kPanelWidth, area.width - 2.0f * kMargin);
    const float inner = width - 2.0f * kPadding;
    // Measured a point narrower than the labels are, so rounding at draw
    // time can't wrap a line that fitted here.
    const float measureWidth = inner - 1.0f;

    const float titleLine = app.lineHeight(kTitleFont);
    const float messageLine = app.lineHeight(kMessageFont);
    int titleLines = title_.empty() ? 0 : app.lineCount(title_, kTitleFont, measureWidth);
    int messageLines = message_.empty() ? 0 : app.lineCount(message_, kMessageFont, measureWidth);

    const std::size_t n = buttons_.size();
    // Two buttons side by side when both titles fit there at full size.
    const float halfTitle = (inner - kGap) * 0.5f - 12.0f;
    const bool sideBySide = n == 2 && app.textWidth(buttonTitles_[0], kButtonFont) <= halfTitle &&
                            app.textWidth(buttonTitles_[1], kButtonFont) <= halfTitle;
    const float buttonsHeight =
        n == 0 ? 0.0f
               : (sideBySide ? kButtonHeight : float(n) * kButtonHeight + float(n - 1) * kGap);
    auto panelHeight = [&](int lines) {
        float h = kPadding + float(titleLines) * titleLine;
        if (lines > 0) {
            h += (titleLines > 0 ? kGap : 0.0f) + float(lines) * messageLine;
        }
        if (n > 0) {
            h += kPadding + buttonsHeight;
        }
        return h + kPadding;
    };
    // A message too long for the screen loses its last lines (the label
    // ends the last one kept with an ellipsis) rather than the buttons.
    const float room = area.height - 2.0f * kMargin;
    while (messageLines > 1 && panelHeight(messageLines) > room) {
        --messageLines;
    }
    while (titleLines > 1 && panelHeight(messageLines) > room) {
        --titleLines;
    }
    titleLabel_->setNumberOfLines(titleLines);
    const float height = panelHeight(messageLines);
    panel_ = Rect(std::round((area.width - width) * 0.5f),
                  std::round((area.height - height) * 0.5f), width, height);

    float y = panel_.minY() + kPadding;
    titleLabel_->setFrame(Rect(panel_.minX() + kPadding, y, inner, float(titleLines) * titleLine));
    y += float(titleLines) * titleLine;
    if (messageLines > 0) {
        y += titleLines > 0 ? kGap : 0.0f;
    }
    messageLabel_->setFrame(
        Rect(panel_.minX() + kPadding, y, inner, float(messageLines) * messageLine));
    messageLabel_->setNumberOfLines(messageLines);
    messageLabel_->setHidden(messageLines == 0);
    y += float(messageLines) * messageLine + kPadding;
    for (std::size_t i = 0; i < n; ++i) {
        Rect r;
        if (sideBySide) {
            const float w = (inner - kGap) * 0.5f;
            r = Rect(panel_.minX() + kPadding + float(i) * (w + kGap), y, w, kButtonHeight);
        } else {
            r = Rect(panel_.minX() + kPadding, y + float(i) * (kButtonHeight + kGap), inner,
                     kButtonHeight);
        }
        buttons_[i]->setFrame(r);
    }
}

void Alert::pressButton(int index) {
    if (index < 0 || std::size_t(index) >= buttons_.size()) {
        return;
    }
    // Closing hands this alert to the application for destruction after the
    // event; the handler runs from copies all the same.
    const Handler handler = handler_;
    // Dismissed before the handler runs, so the handler finds this alert already off the stack and
    // can show another. An alert that was never shown has no application, but its handler is still
    // called.
    if (application_) {
        application_->dismissAlert(id_);
    }
    if (handler) {
        handler(index);
    }
}

void Alert::draw(Painter& painter) const {
    // The bounds cover the whole area, as layout() set the frame, so this dims everything behind
    // the panel.
    painter.fillRect(bounds(), Color{0.0f, 0.0f, 0.0f, 0.3f});
    painter.fillRoundedRect(panel_, kRadius, Color{0.06f, 0.11f, 0.3f, 0.8f});
    painter.strokeRoundedRect(panel_, kRadius, 2.0f, Color{1.0f, 1.0f, 1.0f, 0.8f});
}

}  // namespace pucklane
