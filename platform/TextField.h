#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "platform/Control.h"
#include "platform/Font.h"

namespace pucklane {

// A single line of editable text. A tap gives it the keyboard (the
// application's text focus); typed text goes in at the caret, Backspace and
// Delete take a character out, Left/Right/Home/End move the caret, Ctrl+V
// (Cmd+V) pastes the clipboard's first line, and Enter sends the action.
// Control characters never get in, and the text is kept to a length limit,
// so a pasted page of text can't grow it without bound.
class TextField : public Control {
  public:
    static constexpr std::size_t kDefaultMaxLength = 256;

    explicit TextField(const Rect& frame = {}, std::string placeholder = {});
    ~TextField() override;

    const std::string& text() const { return text_; }
    // Replaces the text (cleaned and cut as typed text is); the caret goes
    // to the end. Sends no action.
    void setText(const std::string& text);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string placeholder) { placeholder_ = std::move(placeholder); }
    std::size_t maxLength() const { return maxLength_; }
    void setMaxLength(std::size_t bytes);
    Font font() const { return font_; }
    void setFont(Font font) { font_ = font; }
    // The caret as a byte offset into the text, always on a character's start.
    std::size_t caret() const { return caret_; }

    // Called after every change of the text by the person (not setText).
    void setChangeHandler(std::function<void(TextField&)> handler) {
        changed_ = std::move(handler);
    }

    // Whether this field has the keyboard; focus() and blur() ask the
    // application for it (no effect while the field is out of a window).
    bool isFocused() const;
    void focus();
    void blur();

    // Input, as the application hands it to the focused field.
    void insertText(const std::string& utf8);
    // Enter: sends the action.
    void submit() { sendAction(); }
    // A key press as SDL names it; false when the field has no use for it.
    bool keyPressed(int keycode, unsigned modifiers);

  protected:
    void draw(Painter& painter) const override;
    void trackingEnded(const Touch& touch, bool inside) override;

  private:
    std::size_t previousBoundary(std::size_t at) const;
    std::size_t nextBoundary(std::size_t at) const;
    void edited();

    std::string text_;
    std::string placeholder_;
    std::size_t caret_ = 0;
    std::size_t maxLength_ = kDefaultMaxLength;
    Font font_ = Font::system(15.0f);
    std::function<void(TextField&)> changed_;
};

}  // namespace pucklane
