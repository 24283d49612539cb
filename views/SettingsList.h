#pragma once

#include <memory>
#include <string>

#include "platform/Control.h"
#include "platform/Label.h"
#include "platform/ScrollView.h"

namespace pucklane {

// One titled group of the settings screen: its heading, then rows laid out
// top to bottom across the list's width. A row is a labelled control (its
// label on the left, the control on the right; a slider under its label,
// with its value at the right), or any view of its own height (a panel).
// Every control row is at least 44 points tall, and so is its control, so
// each is an easy target for a finger.
class SettingsSection final : public View {
  public:
    static constexpr float kRowHeight = 48.0f;
    static constexpr float kMargin = 16.0f;
    static constexpr float kControlHeight = 44.0f;

    SettingsSection(float width, const std::string& title);

    Label* heading() const { return heading_; }
    std::string accessibilityHeading() const override;
    // A label and its control, side by side; a slider goes under its label,
    // with `value` (when given) set to its value's text by the caller.
    // Returns the control, which the section owns.
    template <class T>
    T* addControlRow(const std::string& label, std::unique_ptr<T> control, int labelTag,
                     Label** value = nullptr) {
        T* raw = control.get();
        placeRow(label, std::move(control), labelTag, value);
        return raw;
    }
    // As tall as its rows again, after a panel's height changed.
    void fitToRows();
    // Any view, as wide as the section, its height its own.
    template <class T>
    T* addPanel(std::unique_ptr<T> panel) {
        T* raw = panel.get();
        placePanel(std::move(panel));
        return raw;
    }

  private:
    void placeRow(const std::string& label, std::unique_ptr<Control> control, int labelTag,
                  Label** value);
    void placePanel(std::unique_ptr<View> panel);
    void grow(float by);

    Label* heading_ = nullptr;
    float bottom_ = 0.0f;
};

// The settings screen's scrolling list: its sections one under the other,
// the match's own first. A finger drags it, the wheel scrolls it, and the
// keyboard's focus scrolls to the control it reaches, so every control can
// be had at any window size. Other parts of the game add sections of their
// own with addSection.
class SettingsList final : public ScrollView {
  public:
    explicit SettingsList(const Rect& frame);

    // A new section at the end of the list.
    SettingsSection* addSection(const std::string& title);
    // Stacks the sections again after rows were added or resized.
    void layout();
};

}  // namespace pucklane
