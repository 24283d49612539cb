#pragma once

#include <memory>
#include <string>

#include "platform/Point.h"
#include "platform/Screenshot.h"
#include "platform/Size.h"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Window;

namespace pucklane {

// Where frames go: a resizable desktop (or browser canvas) window, or an
// off-screen surface for tests. Lays the application area out in the output
// as large as it fits with its shape kept, centred, with black bars where the
// output's shape differs from the area's.
class Display {
  public:
    // A window titled `title` of width x height screen units; 0 picks the
    // largest quarter-step scale at which the area fits the display's usable
    // area (windowScaleFor). A high-DPI display draws at its own density.
    static std::unique_ptr<Display> createWindow(const std::string& title, Size area, int width,
                                                 int height);
    // An off-screen surface of the area at `scale` pixels a point.
    static std::unique_ptr<Display> createHeadless(Size area, float scale);
    // Screen units a point for a window showing `area` on a usable area of
    // that size, title bar included: quarter steps, at least a half.
    static float windowScaleFor(Size area, int usableWidth, int usableHeight);
    ~Display();
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    SDL_Renderer* renderer() const { return renderer_; }
    SDL_Window* sdlWindow() const { return window_; }
    bool isHeadless() const { return window_ == nullptr; }
    bool hasVsync() const { return vsync_; }
    // False while the window is minimised or hidden: nothing to draw into.
    bool isVisible() const;
    double refreshInterval() const;

    // Reads the output size again; true when the scale changed.
    bool updateLayout();
    float scale() const { return scale_; }
    // The area's top left corner in output pixels.
    Point areaOrigin() const { return origin_; }
    // The whole output in pixels.
    int outputWidth() const { return outputWidth_; }
    int outputHeight() const { return outputHeight_; }
    int areaPixelWidth() const;
    int areaPixelHeight() const;

    // Window coordinates (mouse events) and normalised window coordinates
    // (finger events) to application points.
    Point pointFromWindow(float x, float y) const;
    Point pointFromNormalized(float x, float y) const;

    void clear();
    void present();
    Screenshot capture() const;

  private:
    Display(Size area) : area_(area) {}

    Size area_;
    SDL_Window* window_ = nullptr;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    bool vsync_ = false;
    int outputWidth_ = 0;
    int outputHeight_ = 0;
    float scale_ = 1.0f;
    Point origin_;
};

}  // namespace pucklane
