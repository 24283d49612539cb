/*
 * Edits one line of UTF-8 text with a caret kept as a byte offset, which must always stand at the
 * start of a character or at the end. Typed and pasted text is filtered and cut to the space left
 * before it is inserted, and deletions and caret moves step over whole characters. Focus is held
 * by the application rather than the field, so the field asks for it each time. Edits by the user
 * notify the change handler; text set by the program does not.
 */
#include "platform/TextField.h"

#include <SDL2/SDL_keycode.h>

#include <algorithm>

#include "platform/Application.h"
#include "platform/Painter.h"

namespace pucklane {

namespace {

constexpr float kInset = 8.0f;

// In UTF-8 the bytes after a character's first have the form 10xxxxxx.
bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u;
}

// The text without control characters (a pasted line break, a tab), cut at
// a character's start so that it fits in `room` bytes.
std::string cleaned(const std::string& in, std::size_t room) {
    std::string out;
    for (char c : in) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20u || u == 0x7Fu) continue;
        out.push_back(c);
    }
    if (out.size() > room) {
        // The byte at the cut exists because the text is longer than the room. If it is a
        // continuation byte the cut would split a character, so it moves back: "aé" takes three
        // bytes, and with room for two only "a" remains.
        std::size_t cut = room;
        while (cut > 0 && isContinuationByte(out[cut])) --cut;
        out.resize(cut);
    }
    return out;
}

}  // namespace

TextField::TextField(const Rect& frame, std::string placeholder)
    : Control(frame), placeholder_(std::move(placeholder)) {}

TextField::~TextField() = default;

void TextField::setText(const std::string& text) {
    text_ = cleaned(text, maxLength_);
    // The old offset may lie past the new text or inside a character, so the caret goes to the
    // end.
    caret_ = text_.size();
}

void TextField::setMaxLength(std::size_t bytes) {
    maxLength_ = bytes;
    // Trims the present text to the new limit, which also moves the caret to the end.
    setText(text_);
}

bool TextField::isFocused() const {
    const Application* app = application();
    return app != nullptr && app->textFocus() == this;
}

void TextField::focus() {
    if (Application* app = application()) app->setTextFocus(this);
}

void TextField::blur() {
    // Only gives up focus this field holds, so that blurring one field can't take it from another.
    if (Application* app = application(); app != nullptr && app->textFocus() == this) {
        app->setTextFocus(nullptr);
    }
}

void TextField::trackingEnded(const Touch&, bool inside) {
    if (inside) {
        focus();
        // The caret goes to the end wherever the tap was.
        caret_ = text_.size();
    }
}

void TextField::insertText(const std::string& utf8) {
    // The room is what the limit leaves, and never wraps below zero: a limit of 10 with 8 bytes
    // present admits 2. Text that is too long is inserted as far as whole characters fit.
    const std::string add = cleaned(utf8, maxLength_ - std::min(maxLength_, text_.size()));
    if (add.empty()) return;
    text_.insert(caret_, add);
    caret_ += add.size();
    edited();
}

std::size_t TextField::previousBoundary(std::size_t at) const {
    if (at == 0) return 0;
    --at;
    while (at > 0 && isContinuationByte(text_[at])) --at;
    return at;
}

std::size_t TextField::nextBoundary(std::size_t at) const {
    if (at >= text_.size()) return text_.size();
    // The reverse step: from 1 in "aé" the byte at 2 is passed and the result is 3, the end.
    ++at;
    while (at < text_.size() && isContinuationByte(text_[at])) ++at;
    return at;
}

void TextField::edited() {
    if (changed_) {
        // Called through a copy, because the handler may replace the stored one or remove the
        // field while it runs. For the same reason, callers must not touch the field's members
        // after this returns.
        const std::function<void(TextField&)> handler = changed_;
        handler(*this);
    }
}

bool TextField::keyPressed(int keycode, unsigned modifiers) {
    // Control or the GUI key (Command on a Mac) both count, so the paste shortcut works on either
    // kind of keyboard.
    const bool command = (modifiers & (KMOD_CTRL | KMOD_GUI)) != 0;
    switch (keycode) {
        case SDLK_BACKSPACE:
            if (caret_ > 0) {
                const std::size_t from = previousBoundary(caret_);
                text_.erase(from, caret_ - from);
                caret_ = from;
                edited();
            }
            return true;
        case SDLK_DELETE:
            if (caret_ < text_.size()) {
                // The caret stays put; the following text moves up to it.
                text_.erase(caret_, nextBoundary(caret_) - caret_);
                edited();
            }
            return true;
        case SDLK_LEFT:
            caret_ = previousBoundary(caret_);
            return true;
        case SDLK_RIGHT:
            caret_ = nextBoundary(caret_);
            return true;
        case SDLK_HOME:
            caret_ = 0;
            return true;
        case SDLK_END:
            caret_ = text_.size();
            return true;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            submit();  // last: the action may take the field away
            return true;
        case SDLK_v:
            // Without the modifier this is an ordinary letter, which arrives as text instead.
            if (!command) return false;
            if (Application* app = application()) {
                // The first line only: a link copied with its line break.
                std::string pasted = app->clipboardText();
                // Cut before inserting, since the filter would drop the line break and join the
                // lines together.
                const std::size_t end = pasted.find_first_of("\r\n");
                if (end != std::string::npos) pasted.resize(end);
                insertText(pasted);
            }
            return true;
        default:
            // Letters and digits come as text; as keys they are not ours,
            // except that they must not reach the screen's shortcuts.
            return !command && keycode >= SDLK_SPACE && keycode < SDLK_DELETE;
    }
}

void TextField::draw(Painter& painter) const {
    const Rect b = bounds();
    const bool focused = isFocused();
    painter.fillRoundedRect(
        b, 6.0f, focused ? Color{0.3f, 0.55f, 0.95f, 1.0f} : Color{0.55f, 0.58f, 0.62f, 1.0f});
    // The white inside leaves a border of one point, or two when focused.
    painter.fillRoundedRect(b.insetBy(focused ? 2.0f : 1.0f, focused ? 2.0f : 1.0f), 5.0f,
                            Color::white());
    const Rect inner = b.insetBy(kInset, 0.0f);
    Application* app = application();
    if (text_.empty()) {
        painter.drawText(placeholder_, font_, Color{0.6f, 0.6f, 0.63f, 1.0f}, inner,
                         TextAlignment::Left);
    }
    // The caret's x, with the text slid left when the caret would be past
    // the right edge.
    const float caretX = app != nullptr ? app->textWidth(text_.substr(0, caret_), font_) : 0.0f;
    // With 100 points of room and the caret at 130, the text slides left by 30 and the caret sits
    // at the right edge.
    const float shift = std::max(0.0f, caretX - inner.size.width);
    if (!text_.empty()) {
        painter.save();
        // Keeps slid text from running over the border; the two extra points leave room for glyphs
        // that overhang.
        painter.clipTo(inner.insetBy(-2.0f, 0.0f));
        const float fullWidth = app != nullptr ? app->textWidth(text_, font_) : 0.0f;
        painter.drawText(text_, font_, Color::black(),
                         Rect(inner.minX() - shift, inner.minY(),
                              std::max(inner.size.width + shift, fullWidth), inner.size.height),
                         TextAlignment::Left);
        painter.restore();
    }
    if (focused) {
        const float h = font_.size * 1.25f;
        // Uses the same slide as the text, so the caret stays between the right characters. The
        // height follows the font, not the field.
        painter.fillRect(Rect(inner.minX() + caretX - shift, b.midY() - h * 0.5f, 1.5f, h),
                         Color{0.2f, 0.4f, 0.9f, 1.0f});
    }
}

}  // namespace pucklane
