#include <SDL2/SDL_keycode.h>
#include <gtest/gtest.h>

#include "HeadlessFixture.h"
#include "platform/Button.h"
#include "platform/TextField.h"

namespace pucklane {
namespace {

class TextFieldTest : public HeadlessFixture {
  protected:
    void SetUp() override {
        HeadlessFixture::SetUp();
        field = screen->addSubview(std::make_unique<TextField>(Rect(20, 100, 200, 32), "Room"));
        field->setAction([this](View&) { ++submits; });
        field->setChangeHandler([this](TextField&) { ++changes; });
    }
    void key(int code, unsigned mods = 0) { app->injectKey(code, mods); }

    TextField* field = nullptr;
    int submits = 0;
    int changes = 0;
};

TEST_F(TextFieldTest, TypingNeedsTheKeyboardWhichATapGivesAndTakes) {
    app->injectText("lost");
    EXPECT_EQ(field->text(), "");
    tap({60, 116});
    ASSERT_TRUE(field->isFocused());
    app->injectText("k7m2");
    app->injectText("-9x");
    EXPECT_EQ(field->text(), "k7m2-9x");
    EXPECT_EQ(changes, 2);

    // A tap elsewhere takes the keyboard away; so does Escape.
    tap({160, 300});
    EXPECT_FALSE(field->isFocused());
    app->injectText("q");
    EXPECT_EQ(field->text(), "k7m2-9x");
    field->focus();
    key(SDLK_ESCAPE);
    EXPECT_FALSE(field->isFocused());

    // A field taken off the screen has no keyboard.
    field->focus();
    std::unique_ptr<View> away = field->removeFromSuperview();
    EXPECT_EQ(app->textFocus(), nullptr);
}

TEST_F(TextFieldTest, CaretMovesByCharacterAndEditsThere) {
    field->focus();
    app->injectText("ab\xC3\xA9z");  // a b e-acute z: one character of two bytes
    key(SDLK_LEFT);
    key(SDLK_LEFT);
    EXPECT_EQ(field->caret(), 2u);
    key(SDLK_RIGHT);
    EXPECT_EQ(field->caret(), 4u);  // over both bytes at once
    key(SDLK_BACKSPACE);
    EXPECT_EQ(field->text(), "abz");
    key(SDLK_HOME);
    key(SDLK_BACKSPACE);  // nothing before the start
    key(SDLK_DELETE);
    EXPECT_EQ(field->text(), "bz");
    app->injectText("X");
    key(SDLK_END);
    key(SDLK_DELETE);  // nothing after the end
    app->injectText("!");
    EXPECT_EQ(field->text(), "Xbz!");

    // Auto-repeat of Backspace goes on deleting.
    app->injectKey(SDLK_BACKSPACE, 0, true);
    app->injectKey(SDLK_BACKSPACE, 0, true);
    EXPECT_EQ(field->text(), "Xb");
}

TEST_F(TextFieldTest, PasteTakesTheFirstLineCleanAndBounded) {
    field->setMaxLength(12);
    field->focus();
    app->setClipboardText("http://a/#join\tx\nsecond line");
    key(SDLK_v);  // without Ctrl it's a letter, which comes as text
    EXPECT_EQ(field->text(), "");
    key(SDLK_v, KMOD_LCTRL);
    EXPECT_EQ(field->text(), "http://a/#jo");  // tab dropped, first line, 12 bytes
    app->injectText("more");
    EXPECT_EQ(field->text().size(), 12u);

    // Cut on a character's start, never inside one.
    field->setText("");
    field->setMaxLength(3);
    app->injectText("a\xC3\xA9\xC3\xA9");
    EXPECT_EQ(field->text(), "a\xC3\xA9");
    field->setText("\xC3\xA9\xC3\xA9");
    EXPECT_EQ(field->text(), "\xC3\xA9");
}

TEST_F(TextFieldTest, EnterSendsTheActionAndDrawsWithACaret) {
    key(SDLK_RETURN);
    EXPECT_EQ(submits, 0);  // not focused
    field->focus();
    key(SDLK_RETURN);
    key(SDLK_KP_ENTER);
    EXPECT_EQ(submits, 2);
    EXPECT_EQ(changes, 0);

    // Text much wider than the field keeps the caret inside it.
    field->setText(std::string(80, 'w'));
    const Screenshot shot = app->captureFrame();
    ASSERT_FALSE(shot.empty());
    bool caretSeen = false;
    for (int x = 190; x < 214 && !caretSeen; ++x) {
        const Color c = shot.color(x, 116);
        caretSeen = c.b > 0.8f && c.r < 0.4f;
    }
    EXPECT_TRUE(caretSeen);
}

}  // namespace
}  // namespace pucklane
