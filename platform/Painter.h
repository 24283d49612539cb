#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Color.h"
#include "platform/DrawnText.h"
#include "platform/Font.h"
#include "platform/Point.h"
#include "platform/Rect.h"
#include "platform/TextAlignment.h"

struct SDL_Renderer;

namespace pucklane {

class DrawList;
class FontLibrary;
class ImageLibrary;
class View;

// Draws in points on the renderer's current target: one point is `scale`
// pixels and the point (0, 0) lands on `pixelOrigin`. Keeps a stack of
// states (offset, group alpha, clip) that views push as they descend. What
// it draws is kept in a DrawList and drawn from there.
class Painter {
  public:
    // With `list`, the drawing is kept there for the caller to draw;
    // without, it is drawn when the painter goes.
    Painter(SDL_Renderer* renderer, FontLibrary& fonts, ImageLibrary& images, float scale,
            Point pixelOrigin, DrawList* list = nullptr);
    ~Painter();
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    void save();
    void restore();
    void translate(Point delta);
    void multiplyAlpha(float alpha);
    // Limits drawing to `r` (in current coordinates) within the present clip.
    void clipTo(const Rect& r);

    float scale() const { return scale_; }
    // Every text is drawn this much larger than its font says (larger text).
    void setTextScale(float s) { textScale_ = s; }
    float alpha() const { return state_.alpha; }

    void fillRect(const Rect& r, Color color);
    void fillRoundedRect(const Rect& r, float radius, Color color);
    void strokeRoundedRect(const Rect& r, float radius, float lineWidth, Color color);
    void drawImage(const std::string& name, const Rect& r);
    // Draws `text` in `r`, the block of lines centred vertically and each
    // line aligned horizontally. `maxLines` 1 draws the first line unwrapped;
    // 0 wraps without limit; n wraps to at most n lines. Text too large for
    // r is drawn smaller, down to kLeastFit of its size, and then loses its
    // end to an ellipsis, so it never reaches past r.
    static constexpr float kLeastFit = 0.75f;
    void drawText(const std::string& text, const Font& font, Color color, const Rect& r,
                  TextAlignment alignment, int maxLines = 1);

    // The text's size in points at this painter's scale.
    static int pixelSize(const Font& font, float scale);

    // Every text drawn from now on is noted in `log` (null: none), with
    // the view drawing at the time and the layer.
    void setTextLog(std::vector<DrawnText>* log) { textLog_ = log; }
    void setDrawingView(const View* view) { view_ = view; }
    void setTextLayer(int layer) { layer_ = layer; }

  private:
    struct State {
        Point offset;
        float alpha = 1.0f;
        bool clipped = false;
        bool clipEmpty = false;
        int clipX = 0, clipY = 0, clipW = 0, clipH = 0;
    };
    float px(float x) const;
    float py(float y) const;
    bool skip(const Color& color) const;
    void fillPolygon(const std::vector<float>& xy, Color color);
    void fillRing(const std::vector<float>& outer, const std::vector<float>& inner, Color color);
    std::vector<float> roundedPath(const Rect& r, float radius, int steps) const;
    int arcSteps(float radius) const;

    SDL_Renderer* renderer_;
    FontLibrary& fonts_;
    ImageLibrary& images_;
    float scale_;
    float textScale_ = 1.0f;
    Point pixelOrigin_;
    State state_;
    std::vector<State> stack_;
    std::unique_ptr<DrawList> own_;
    DrawList* list_;
    std::vector<DrawnText>* textLog_ = nullptr;
    const View* view_ = nullptr;
    int layer_ = 0;
};

}  // namespace pucklane
