/*
 * Keeps a button's title, font and colours, and leaves the following of a touch to its base class,
 * which reports back through trackingEnded(). The setters only store their value; draw() reads all
 * of them anew whenever it runs.
 */
#pragma once

#include <string>

#include "platform/Control.h"
#include "platform/Font.h"

namespace pucklane {

// A push button with a title: a rounded white face, darker while pressed;
// sends its action on touch-up inside.
class Button : public Control {
  public:
    explicit Button(const Rect& frame = {}, std::string title = {});

    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    Color titleColor() const { return titleColor_; }
    void setTitleColor(Color color) { titleColor_ = color; }
    Font font() const { return font_; }
    void setFont(Font font) { font_ = font; }
    Color faceColor() const { return faceColor_; }
    void setFaceColor(Color color) { faceColor_ = color; }
    Color borderColor() const { return borderColor_; }
    void setBorderColor(Color color) { borderColor_ = color; }

  protected:
    void draw(Painter& painter) const override;
    void trackingEnded(const Touch& touch, bool inside) override;

  private:
    std::string title_;
    Color titleColor_{0.2f, 0.31f, 0.52f, 1.0f};
    Font font_ = Font::boldSystem(15.0f);
    Color faceColor_ = Color::white();
    // With an alpha of 0 draw() leaves the border out and the face fills the whole bounds.
    Color borderColor_{0.55f, 0.58f, 0.62f, 1.0f};
};

}  // namespace pucklane
