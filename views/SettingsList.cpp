#include "SettingsList.h"

#include <algorithm>
#include <utility>

#include "platform/Slider.h"

namespace pucklane {

namespace {

constexpr Color kText{0.92f, 0.92f, 0.92f, 1.0f};
constexpr Color kHeading{1.0f, 0.85f, 0.45f, 1.0f};
constexpr float kHeadingHeight = 36.0f;
constexpr float kLabelLine = 26.0f;  // a slider's label over it
constexpr float kSectionGap = 10.0f;

}  // namespace

SettingsSection::SettingsSection(float width, const std::string& title)
    : View(Rect(0.0f, 0.0f, width, kHeadingHeight)) {
    auto heading = std::make_unique<Label>(
        Rect(kMargin, 4.0f, width - 2.0f * kMargin, kHeadingHeight - 4.0f), title);
    heading->setTextColor(kHeading);
    heading->setFont(Font::boldSystem(16.0f));
    heading_ = addSubview(std::move(heading));  // tag 0: the bold heading font
    bottom_ = kHeadingHeight;
}

void SettingsSection::grow(float by) {
    bottom_ += by;
    Rect f = frame();
    f.size.height = bottom_;
    setFrame(f);
}

std::string SettingsSection::accessibilityHeading() const {
    return heading_->text();
}

void SettingsSection::placeRow(const std::string& text, std::unique_ptr<Control> control,
                               int labelTag, Label** value) {
    const float w = frame().size.width;
    const bool slider = dynamic_cast<Slider*>(control.get()) != nullptr;
    const Size size = control->frame().size;
    auto label = std::make_unique<Label>(Rect(), text);
    label->setTextColor(kText);
    label->setTag(labelTag);
    label->setNumberOfLines(2);
    float height = kRowHeight;
    if (slider) {
        // The label and the value on a line, the slider across the row.
        label->setFrame(Rect(kMargin, bottom_, w * 0.6f, kLabelLine));
        control->setFrame(Rect(kMargin, bottom_ + kLabelLine, w - 2.0f * kMargin, kControlHeight));
        height = kLabelLine + kControlHeight + 4.0f;
        if (value != nullptr) {
            auto shown =
                std::make_unique<Label>(Rect(w * 0.6f, bottom_, w * 0.4f - kMargin, kLabelLine));
            shown->setTextColor(kText);
            shown->setTextAlignment(TextAlignment::Right);
            shown->setTag(labelTag);
            shown->setAccessibilityHidden(true);  // the slider says its value itself
            *value = addSubview(std::move(shown));
        }
    } else {
        const float cw = size.width;
        const float ch = std::max(size.height, kControlHeight);
        control->setFrame(Rect(w - kMargin - cw, bottom_ + (kRowHeight - ch) * 0.5f, cw, ch));
        label->setFrame(Rect(kMargin, bottom_, w - 3.0f * kMargin - cw, kRowHeight));
    }
    addSubview(std::move(label));
    addSubview(std::move(control));
    grow(height);
}

void SettingsSection::fitToRows() {
    float bottom = kHeadingHeight;
    for (const auto& child : subviews()) bottom = std::max(bottom, child->frame().maxY());
    bottom_ = bottom;
    grow(0.0f);
}

void SettingsSection::placePanel(std::unique_ptr<View> panel) {
    Rect f = panel->frame();
    f.origin = Point{0.0f, bottom_};
    f.size.width = frame().size.width;
    panel->setFrame(f);
    addSubview(std::move(panel));
    grow(f.size.height);
}

SettingsList::SettingsList(const Rect& frame) : ScrollView(frame) {}

SettingsSection* SettingsList::addSection(const std::string& title) {
    auto* section = addSubview(std::make_unique<SettingsSection>(frame().size.width, title));
    layout();
    return section;
}

void SettingsList::layout() {
    float y = 0.0f;
    for (const auto& child : subviews()) {
        Rect f = child->frame();
        f.origin = Point{0.0f, y};
        child->setFrame(f);
        // Two sections with only headings start at 0 and 46, and the content height is 92,
        // including a gap after the last.
        y += f.size.height + kSectionGap;
    }
    setContentSize(Size{frame().size.width, y});
}

}  // namespace pucklane
