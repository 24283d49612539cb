#include "ThrowSettings.h"

#include <memory>

#include "KeyButton.h"
#include "SettingsList.h"
#include "platform/Switch.h"
#include "record/GameInfo.h"

namespace pucklane {

namespace {

// Row labels beyond the screen's own tags: the rows' plain font.
constexpr int kLabelTag = 98;

}  // namespace

ThrowSettings::ThrowSettings(SettingsList& list, GameInfo& gi) {
    SettingsSection* section = list.addSection("Throwing");
    PlayControls& controls = gi.controls();
    auto flag = [&](const char* label, bool on, void (PlayControls::*set)(bool)) {
        auto sw = std::make_unique<Switch>(Rect(0.0f, 0.0f, 51.0f, 44.0f));
        sw->setOn(on);
        sw->setAction([&controls, set](View& sender) {
            (controls.*set)(static_cast<Switch&>(sender).isOn());
        });
        return section->addControlRow(label, std::move(sw), kLabelTag);
    };
    buttons_ =
        flag("Throw by buttons", controls.throwByButtons(), &PlayControls::setThrowByButtons);
    sound_ = flag("Aim by sound", controls.aimBySound(), &PlayControls::setAimBySound);
    const float w = section->frame().size.width;
    for (std::size_t i = 0; i < PlayControls::kActions; ++i) {
        auto row = std::make_unique<View>(Rect(0.0f, 0.0f, w, SettingsSection::kRowHeight));
        auto button = std::make_unique<KeyButton>(
            Rect(SettingsSection::kMargin, 2.0f, w - 2.0f * SettingsSection::kMargin,
                 SettingsSection::kControlHeight),
            controls, static_cast<PlayControls::Action>(i));
        // Every key row again (one may have given its key up); through the
        // section, which holds them as long as they live.
        button->setChanged([section] {
            for (const auto& panel : section->subviews()) {
                for (const auto& child : panel->subviews()) {
                    if (auto* k = dynamic_cast<KeyButton*>(child.get())) k->refresh();
                }
            }
        });
        keys_.push_back(row->addSubview(std::move(button)));
        section->addPanel(std::move(row));
    }
    list.layout();
}

}  // namespace pucklane
