#pragma once

#include <string>
#include <vector>

namespace pucklane {

class Control;
class View;

// What a screen reader is offered of the screen in front, for the page's
// form: the dialog's name if it is one, its headings, texts and controls in
// the order of the tree (each control with its name, kind and state), and
// which of them has the keyboard's focus. Controls are numbered in that
// order, so the form's changes find them again.
class ScreenDescription {
  public:
    // `scope` is what takes the keys (an alert, a page, a screen); `focused`
    // the control with the keyboard's focus, if any.
    ScreenDescription(View& scope, const View* focused);

    // {"dialog": name or "", "focus": id or -1, "items": [{"kind":
    // "heading"|"text"|"switch"|"slider"|"choice"|"button", "label", and
    // for controls "id", "value", "text" (a slider's value in words),
    // "options" (a choice's), "disabled"}]}.
    std::string json() const;
    // The control numbered `id`; null for none.
    Control* control(int id) const;
    // A form's change to control `id`: a switch to `value` (0 or 1), a
    // slider to it (0 to 1), a choice to its index, a button pressed. False
    // for no such control or a disabled one.
    bool setFromPage(int id, double value) const;

  private:
    struct Item {
        std::string kind;
        std::string label;
        Control* control = nullptr;
        bool disabled = false;
    };
    void collect(View& view, bool disabled, const std::string& skip);
    void flushText();

    std::string dialog_;
    std::vector<Item> items_;
    std::vector<Control*> controls_;
    std::string pending_;  // a label not yet taken as a control's name
    int focus_ = -1;
    const View* focused_ = nullptr;
};

}  // namespace pucklane
