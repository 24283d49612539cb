#include "KeyButton.h"

#include "platform/Application.h"

namespace pucklane {

KeyButton::KeyButton(const Rect& frame, PlayControls& controls, ThrowKeys::Action action)
    : Button(frame), controls_(&controls), action_(action) {
    // Tapped, clicked or worked from the keyboard alike.
    setAction([this](View&) { waitForKey(); });
    refresh();
}

void KeyButton::refresh() {
    setTitle(
        ThrowKeys::actionName(action_) + ": " +
        (waiting_ ? std::string("press a key") : keyName(ThrowKeys::keyFor(*controls_, action_))));
}

void KeyButton::waitForKey() {
    waiting_ = true;
    refresh();
    if (Application* app = application()) app->setFocus(this);
}

bool KeyButton::capturesKey(Key key) {
    if (!waiting_) return false;
    waiting_ = false;
    if (key != Key::Escape) ThrowKeys::assign(*controls_, action_, key);
    refresh();
    if (changed_) changed_();
    return true;
}

}  // namespace pucklane
