#include "RecentNotes.h"

#include <algorithm>
#include <memory>

#include "OverlayPage.h"
#include "SettingsList.h"
#include "platform/Application.h"
#include "platform/Label.h"

namespace pucklane {

namespace {

constexpr float kMargin = SettingsSection::kMargin;
// A row label's tag: the settings screen gives it the rows' plain font.
constexpr int kRowLabelTag = 99;
constexpr float kEmptyHeight = 44.0f;

}  // namespace

RecentNotes::RecentNotes(Point origin, Application& app)
    : View(Rect(origin.x, origin.y, kWidth, kEmptyHeight)), app_(&app) {
    auto label = std::make_unique<Label>(Rect(kMargin, 0.0f, kWidth - 2.0f * kMargin, kEmptyHeight),
                                         "Nothing yet.");
    label->setTextColor(overlay::kText);
    label->setFont(Font::system(14.0f));
    label->setTag(kRowLabelTag);
    label->setNumberOfLines(0);
    list_ = addSubview(std::move(label));
}

const std::string& RecentNotes::text() const {
    return list_->text();
}

void RecentNotes::refresh(const std::deque<std::string>& notes) {
    std::string text;
    const std::size_t from = notes.size() > kShown ? notes.size() - kShown : 0;
    for (std::size_t i = notes.size(); i > from; --i) {
        if (!text.empty()) text += '\n';
        text += notes[i - 1];
    }
    if (text.empty()) text = "Nothing yet.";
    list_->setText(text);
    // As tall as its lines at the text size in use, the section with it.
    const Font font = Font::system(14.0f);
    const int lines = std::max(1, app_->lineCount(text, font, list_->frame().size.width));
    Rect f = list_->frame();
    f.size.height =
        std::max(kEmptyHeight, static_cast<float>(lines) * app_->lineHeight(font) + 8.0f);
    list_->setFrame(f);
    Rect own = frame();
    own.size.height = f.maxY() + 8.0f;
    setFrame(own);
    if (auto* section = dynamic_cast<SettingsSection*>(superview())) {
        section->fitToRows();
        if (auto* list = dynamic_cast<SettingsList*>(section->superview())) list->layout();
    }
}

}  // namespace pucklane
