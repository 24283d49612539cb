#include "LearnSection.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "OverlayPage.h"
#include "SettingsList.h"
#include "platform/Button.h"
#include "platform/Label.h"
#include "platform/Switch.h"
#include "record/GameInfo.h"

namespace pucklane {

namespace {

// An action's button: shown faint and deaf while it can't be used.
void setAvailable(Button& button, bool available) {
    button.setUserInteractionEnabled(available);
    button.setAlpha(available ? 1.0f : 0.4f);
}

// The list's own row measures, so these rows line up with the others.
constexpr float kMargin = SettingsSection::kMargin;
constexpr float kRecordLine = 20.0f;  // a line of the record, larger text included
// A row label's tag: the settings screen gives labels other than headings
// (tag 0) the rows' plain font.
constexpr int kRowLabelTag = 99;

Label* addText(View& parent, const Rect& frame, std::string text, Font font, int tag) {
    auto label = std::make_unique<Label>(frame, std::move(text));
    label->setTextColor(overlay::kText);
    label->setFont(font);
    label->setTag(tag);
    return parent.addSubview(std::move(label));
}

}  // namespace

LearnSection::LearnSection(Point origin, GameInfo& gi, LearnActions actions)
    : View(Rect(origin.x, origin.y, kWidth, kHeight)), gi_(&gi), actions_(std::move(actions)) {
    auto button = [this](float y, const char* title, const std::function<void()>& action) {
        auto b = std::make_unique<Button>(Rect(kMargin, y, kWidth - 2.0f * kMargin, 44.0f), title);
        b->setAction([action](View&) {
            if (action) action();
        });
        return addSubview(std::move(b));
    };
    howToPlay_ = button(0.0f, "How to play", actions_.howToPlay);

    const float switchX = kWidth - kMargin - 51.0f;
    addText(*this, Rect(kMargin, 52.0f, switchX - 2.0f * kMargin, 44.0f), "Aim guide",
            Font::system(14.0f), kRowLabelTag);
    auto sw = std::make_unique<Switch>(Rect(switchX, 52.0f, 51.0f, 44.0f));
    sw->setOn(gi.aimGuide());
    sw->setAction([this](View& sender) { gi_->setAimGuide(static_cast<Switch&>(sender).isOn()); });
    aimGuide_ = addSubview(std::move(sw));

    takeBack_ = button(104.0f, "Take back", actions_.takeBack);
    watch_ = button(156.0f, "Watch the last match", actions_.watchLastMatch);

    addText(*this, Rect(kMargin, 208.0f, kWidth - 2.0f * kMargin, 22.0f), "Your record",
            Font::boldSystem(14.0f), 0);
    record_ = addText(*this, Rect(kMargin, 232.0f, kWidth - 2.0f * kMargin, kHeight - 232.0f), "",
                      Font::system(14.0f), kRowLabelTag);
    record_->setNumberOfLines(0);
    refresh();
}

void LearnSection::refresh() {
    aimGuide_->setOn(gi_->aimGuide());
    setAvailable(*howToPlay_, static_cast<bool>(actions_.howToPlay));
    setAvailable(*takeBack_, actions_.takeBack && actions_.canTakeBack && actions_.canTakeBack());
    setAvailable(*watch_,
                 actions_.watchLastMatch && actions_.hasLastMatch && actions_.hasLastMatch());
    std::string text;
    const std::vector<std::string> lines = gi_->results().describe();
    for (const std::string& line : lines) {
        if (!text.empty()) text += '\n';
        text += line;
    }
    record_->setText(text);
    // From the top down, as tall as the lines, the section growing with
    // them (a record of many skills is longer than the room kept for it).
    Rect f = record_->frame();
    f.size.height = kRecordLine * static_cast<float>(lines.size());
    record_->setFrame(f);
    Rect own = frame();
    const float height = std::max(kHeight, f.maxY() + 8.0f);
    if (own.size.height == height) return;
    own.size.height = height;
    setFrame(own);
    if (auto* section = dynamic_cast<SettingsSection*>(superview())) {
        section->fitToRows();
        if (auto* list = dynamic_cast<SettingsList*>(section->superview())) list->layout();
    }
}

}  // namespace pucklane
