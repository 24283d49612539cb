#include "platform/Display.h"

#include <SDL2/SDL.h>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <algorithm>
#include <cmath>
#include <vector>

namespace pucklane {

namespace {

#ifdef __EMSCRIPTEN__
// Without WebGL, SDL's own software path draws into a framebuffer of the
// canvas's CSS size while the canvas keeps one pixel per device pixel, so
// above one device pixel a point the picture covered only part of it. The
// page draws instead into a surface of ours as large as the screen in either
// orientation at the device's density, and each frame copies the part the
// canvas holds onto it.
int canvasWidth() {
    return EM_ASM_INT({ return Module.canvas.width | 0; });
}
int canvasHeight() {
    return EM_ASM_INT({ return Module.canvas.height | 0; });
}

int screenSide() {
    // clang-format off
    return EM_ASM_INT({
        return Math.ceil(Math.max(screen.width, screen.height) * (window.devicePixelRatio || 1)) | 0;
    });
    // clang-format on
}

SDL_Surface* makeCanvasSurface() {
    const int side = std::max({canvasWidth(), canvasHeight(), screenSide()});
    // ABGR8888 is R, G, B, A in memory: the order of the canvas's pixels.
    return SDL_CreateRGBSurfaceWithFormat(0, side, side, 32, SDL_PIXELFORMAT_ABGR8888);
}
#endif

// Room left for the title bar when judging what fits in the usable area
// (which already leaves out the desktop's panels).
constexpr int kDecorationAllowance = 48;

}  // namespace

float Display::windowScaleFor(Size area, int usableWidth, int usableHeight) {
    // Quarter steps: large enough to fill most screens, few enough that the
    // images' and lines' proportions come out as on whole scales.
    const float fit = std::min(float(usableWidth) / area.width,
                               float(usableHeight - kDecorationAllowance) / area.height);
    return std::max(0.5f, std::floor(fit * 4.0f) / 4.0f);
}

namespace {

float windowScaleWanted(Size area) {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
        return 1.0f;
    }
    return Display::windowScaleFor(area, usable.w, usable.h);
}

}  // namespace

std::unique_ptr<Display> Display::createWindow(const std::string& title, Size area, int width,
                                               int height) {
    std::unique_ptr<Display> display(new Display(area));
    if (width <= 0 || height <= 0) {
        const float k = windowScaleWanted(area);
        width = int(std::lround(area.width * k));
        height = int(std::lround(area.height * k));
    }
    // Made for OpenGL from the start, as the renderer will want it: SDL
    // otherwise replaces the window with one that is, a second window to
    // create and map before the first frame. Without OpenGL, as before.
    const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_SHOWN;
    display->window_ =
        SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                         height, flags | SDL_WINDOW_OPENGL);
    if (!display->window_) {
        display->window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED,
                                            SDL_WINDOWPOS_CENTERED, width, height, flags);
    }
    if (!display->window_) {
        SDL_Log("Pucklane: can't open a window: %s", SDL_GetError());
        return nullptr;
    }
    SDL_SetWindowMinimumSize(display->window_, int(area.width) / 2, int(area.height) / 2);
    display->renderer_ = SDL_CreateRenderer(
        display->window_, -1,
        SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE);
#ifdef __EMSCRIPTEN__
    if (!display->renderer_) {
        display->surface_ = makeCanvasSurface();
        if (display->surface_) {
            display->renderer_ = SDL_CreateSoftwareRenderer(display->surface_);
        }
    }
#endif
    if (!display->renderer_) {
        display->renderer_ = SDL_CreateRenderer(display->window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!display->renderer_) {
        SDL_Log("Pucklane: can't draw into the window: %s", SDL_GetError());
        return nullptr;
    }
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(display->renderer_, &info) == 0) {
        display->vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    }
    display->updateLayout();
    return display;
}

std::unique_ptr<Display> Display::createHeadless(Size area, float scale) {
    std::unique_ptr<Display> display(new Display(area));
    if (!(scale > 0.0f) || scale > 8.0f) {
        scale = 1.0f;
    }
    const int w = int(std::lround(area.width * scale));
    const int h = int(std::lround(area.height * scale));
    display->surface_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!display->surface_) {
        return nullptr;
    }
    display->renderer_ = SDL_CreateSoftwareRenderer(display->surface_);
    if (!display->renderer_) {
        return nullptr;
    }
    display->updateLayout();
    return display;
}

Display::~Display() {
    if (renderer_) {
        SDL_DestroyRenderer(renderer_);
    }
    if (surface_) {
        SDL_FreeSurface(surface_);
    }
    if (window_) {
        SDL_DestroyWindow(window_);
    }
}

bool Display::isVisible() const {
    if (!window_) {
        return true;
    }
    const Uint32 flags = SDL_GetWindowFlags(window_);
    return (flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) == 0;
}

double Display::refreshInterval() const {
    SDL_DisplayMode mode;
    const int index = window_ ? SDL_GetWindowDisplayIndex(window_) : -1;
    if (index >= 0 && SDL_GetCurrentDisplayMode(index, &mode) == 0 && mode.refresh_rate >= 20) {
        return 1.0 / double(mode.refresh_rate);
    }
    return 1.0 / 60.0;
}

bool Display::updateLayout() {
    int w = 0;
    int h = 0;
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0 || w <= 0 || h <= 0) {
        return false;
    }
#ifdef __EMSCRIPTEN__
    if (window_ && surface_) {
        // Only the canvas's part of the surface is drawn and shown.
        w = std::min(w, canvasWidth());
        h = std::min(h, canvasHeight());
        if (w <= 0 || h <= 0) {
            return false;
        }
        const SDL_Rect part{0, 0, w, h};
        SDL_RenderSetViewport(renderer_, &part);
    }
#endif
    outputWidth_ = w;
    outputHeight_ = h;
    // The largest scale that fits: rectangles snap to whole pixels and text
    // is drawn at the pixel size, so a fractional scale stays sharp.
    const float scale = std::min(float(w) / area_.width, float(h) / area_.height);
    const bool changed = scale != scale_;
    scale_ = scale;
    origin_ = {std::floor((float(w) - area_.width * scale) * 0.5f),
               std::floor((float(h) - area_.height * scale) * 0.5f)};
    return changed;
}

int Display::areaPixelWidth() const {
    return int(std::ceil(area_.width * scale_));
}
int Display::areaPixelHeight() const {
    return int(std::ceil(area_.height * scale_));
}

Point Display::pointFromWindow(float x, float y) const {
    float px = x;
    float py = y;
    if (window_) {
        int ww = 0;
        int wh = 0;
        SDL_GetWindowSize(window_, &ww, &wh);
        if (ww > 0 && wh > 0) {
            px = x * float(outputWidth_) / float(ww);
            py = y * float(outputHeight_) / float(wh);
        }
    }
    return {(px - origin_.x) / scale_, (py - origin_.y) / scale_};
}

Point Display::pointFromNormalized(float x, float y) const {
    return {(x * float(outputWidth_) - origin_.x) / scale_,
            (y * float(outputHeight_) - origin_.y) / scale_};
}

void Display::clear() {
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
}

void Display::present() {
    SDL_RenderPresent(renderer_);
#ifdef __EMSCRIPTEN__
    if (window_ && surface_) {
        // clang-format off
        EM_ASM({
            var canvas = Module.canvas;
            var w = Math.min($1, canvas.width);
            var h = Math.min($2, canvas.height);
            if (w <= 0 || h <= 0) return;
            var ctx = canvas.getContext("2d", {alpha: false});
            var image = Module.pucklaneImage;
            if (!image || image.width !== w || image.height !== h) {
                image = Module.pucklaneImage = ctx.createImageData(w, h);
            }
            var rowBytes = w * 4;
            var pitch = $3;
            for (var y = 0; y < h; y++) {
                image.data.set(HEAPU8.subarray($0 + y * pitch, $0 + y * pitch + rowBytes), y * rowBytes);
            }
            ctx.putImageData(image, 0, 0);
        }, surface_->pixels, outputWidth_, outputHeight_, surface_->pitch);
        // clang-format on
    }
#endif
}

Screenshot Display::capture() const {
    std::vector<std::uint32_t> pixels(std::size_t(outputWidth_) * std::size_t(outputHeight_));
    if (pixels.empty() || SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA8888,
                                               pixels.data(), outputWidth_ * 4) != 0) {
        return {};
    }
    return Screenshot(outputWidth_, outputHeight_, std::move(pixels));
}

}  // namespace pucklane
