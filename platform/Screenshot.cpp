/*
 * Holds a captured frame in memory and lets callers read it by pixel, compare an area of it with
 * one colour, or write it out as PNG. The constructor settles whether the picture is usable, and
 * the other methods rely on its result: either the pixel count matches both dimensions, or
 * everything is empty. Reads go through one bounds-checked lookup, so a coordinate outside the
 * picture never indexes the vector.
 */
#include "platform/Screenshot.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <algorithm>
#include <cstdlib>

namespace pucklane {

Screenshot::Screenshot(int width, int height, std::vector<std::uint32_t> pixels)
    : width_(width), height_(height), pixels_(std::move(pixels)) {
    // Widened before multiplying, so large dimensions don't overflow int. On a mismatch the size
    // drops to 0 by 0, which makes every later lookup fall outside.
    if (width_ <= 0 || height_ <= 0 ||
        pixels_.size() != std::size_t(width_) * std::size_t(height_)) {
        width_ = height_ = 0;
        pixels_.clear();
    }
}

std::uint32_t Screenshot::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        // A fully transparent black pixel also reads as 0, so the result alone doesn't tell inside
        // from outside.
        return 0;
    }
    return pixels_[std::size_t(y) * std::size_t(width_) + std::size_t(x)];
}

Color Screenshot::color(int x, int y) const {
    const std::uint32_t p = pixel(x, y);
    return {float((p >> 24) & 0xFF) / 255.0f, float((p >> 16) & 0xFF) / 255.0f,
            float((p >> 8) & 0xFF) / 255.0f, float(p & 0xFF) / 255.0f};
}

int Screenshot::countDiffering(int x, int y, int w, int h, std::uint32_t rgba,
                               int tolerance) const {
    int count = 0;
    // The rectangle is cut to the picture: x = -2 with w = 5 covers columns 0 to 2. Parts outside
    // are not counted as differing.
    for (int row = std::max(0, y); row < std::min(height_, y + h); ++row) {
        for (int col = std::max(0, x); col < std::min(width_, x + w); ++col) {
            const std::uint32_t p = pixel(col, row);
            for (int shift = 0; shift < 32; shift += 8) {
                const int a = int((p >> shift) & 0xFF);
                const int b = int((rgba >> shift) & 0xFF);
                // A difference equal to the tolerance still matches: with tolerance 2, 0x10 and
                // 0x12 agree. The break counts a pixel once however many channels differ.
                if (std::abs(a - b) > tolerance) {
                    ++count;
                    break;
                }
            }
        }
    }
    return count;
}

bool Screenshot::savePng(const std::string& path) const {
    if (empty()) {
        return false;
    }
    // The surface borrows the pixel memory rather than copying it, so it must be freed while the
    // vector is still unchanged. RGBA8888 is a packed format, matching the 0xRRGGBBAA integers on
    // either byte order.
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(pixels_.data()), width_,
                                           height_, 32, width_ * 4, SDL_PIXELFORMAT_RGBA8888);
    if (!surface) {
        return false;
    }
    const bool ok = IMG_SavePNG(surface, path.c_str()) == 0;
    SDL_FreeSurface(surface);
    return ok;
}

}  // namespace pucklane
