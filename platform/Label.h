#pragma once

#include <string>

#include "platform/Font.h"
#include "platform/TextAlignment.h"
#include "platform/View.h"

namespace pucklane {

// Text in the system font, centred vertically in the bounds and aligned
// horizontally; text too large for the label is drawn smaller to fit, or
// ends in an ellipsis (Painter::drawText). Clear background and no touches
// unless told otherwise.
class Label : public View {
  public:
    explicit Label(const Rect& frame = {}, std::string text = {});

    const std::string& text() const { return text_; }
    void setText(std::string text) { text_ = std::move(text); }
    Color textColor() const { return textColor_; }
    void setTextColor(Color color) { textColor_ = color; }
    Font font() const { return font_; }
    void setFont(Font font) { font_ = font; }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment) { alignment_ = alignment; }
    // 1 (the default): one line, up to the first '\n'. 0: wrapped to the
    // width, as many lines as it takes. n: wrapped, at most n lines.
    int numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(int lines) { numberOfLines_ = lines < 0 ? 0 : lines; }

  protected:
    void draw(Painter& painter) const override;

  private:
    std::string text_;
    Color textColor_ = Color::black();
    Font font_ = Font::system(17.0f);
    TextAlignment alignment_ = TextAlignment::Left;
    int numberOfLines_ = 1;
};

}  // namespace pucklane
