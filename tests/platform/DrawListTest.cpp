/*
 * Checks that a DrawList gives exactly the pixels that the same draws give when sent straight to
 * SDL. Each Draw holds both forms of one draw; the direct form runs at once on one Canvas, while
 * the listed form is only recorded and reaches the other Canvas in list.draw. Textures belong to
 * the renderer that made them, so each Canvas creates its own pair with equal content. A second
 * test compares recorded lists by value and needs no renderer.
 */
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "platform/DrawList.h"

namespace pucklane {
namespace {

constexpr int kSize = 64;

// A software renderer on a surface of its own, as the headless game has.
struct Canvas {
    Canvas() {
        surface = SDL_CreateRGBSurfaceWithFormat(0, kSize, kSize, 32, SDL_PIXELFORMAT_ARGB8888);
        renderer = SDL_CreateSoftwareRenderer(surface);
        SDL_SetRenderDrawColor(renderer, 10, 20, 30, 255);
        SDL_RenderClear(renderer);
        // SDL's default for fills is no blending, which would write translucent colours over the
        // background instead of mixing them with it.
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    }
    // Taken down in reverse order of use: destroying the renderer also frees its textures, so they
    // go first, and the surface it draws into goes last.
    ~Canvas() {
        for (SDL_Texture* t : textures) SDL_DestroyTexture(t);
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(surface);
    }
    // A texture of one colour, with an alpha channel or without.
    SDL_Texture* texture(bool alpha) {
        const Uint32 format = alpha ? SDL_PIXELFORMAT_ARGB8888 : SDL_PIXELFORMAT_RGB888;
        SDL_Texture* t = SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_STATIC, 8, 8);
        std::vector<Uint32> pixels(64);
        // Each texel gets a blue of its own, from 0 to 63 * 3 = 189, so the sum never carries into
        // green and a shifted sample changes the pixels. The top byte 0x80 is about half alpha in
        // ARGB8888 and is ignored in RGB888.
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0x80C04000u + Uint32(i) * 3;
        SDL_UpdateTexture(t, nullptr, pixels.data(), 8 * 4);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        textures.push_back(t);
        return t;
    }
    std::vector<Uint32> pixels() const {
        // SDL may hold draws in a queue, so without the flush the surface could lack the latest
        // ones.
        SDL_RenderFlush(renderer);
        std::vector<Uint32> out(kSize * kSize);
        // Copied row by row because the surface's pitch may be larger than the 256 bytes of pixels
        // in a row.
        for (int y = 0; y < kSize; ++y) {
            std::memcpy(&out[std::size_t(y * kSize)],
                        static_cast<const Uint8*>(surface->pixels) + y * surface->pitch, kSize * 4);
        }
        return out;
    }
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::vector<SDL_Texture*> textures;
};

DrawList::Clip noClip() {
    return {};
}
DrawList::Clip clipTo(int x, int y, int w, int h) {
    return {true, SDL_Rect{x, y, w, h}};
}

// Each draw once through the list and once straight to the renderer.
struct Draw {
    std::function<void(DrawList&, SDL_Texture* opaque, SDL_Texture* alpha)> listed;
    std::function<void(SDL_Renderer*, SDL_Texture* opaque, SDL_Texture* alpha)> direct;
};

// The clip stays on the renderer from one draw to the next, so each direct draw sets it, and a
// null rectangle turns off what the draw before left.
void setClip(SDL_Renderer* r, const DrawList::Clip& c) {
    SDL_RenderSetClipRect(r, c.on ? &c.rect : nullptr);
}

// Takes two corners, with x1 and y1 outside the fill: 8, 8, 40, 40 is 32 by 32 pixels. The direct
// form converts them to a width and height.
Draw fill(DrawList::Clip clip, int x0, int y0, int x1, int y1, SDL_Color c) {
    return {[=](DrawList& l, SDL_Texture*, SDL_Texture*) { l.fillRect(clip, x0, y0, x1, y1, c); },
            [=](SDL_Renderer* r, SDL_Texture*, SDL_Texture*) {
                setClip(r, clip);
                SDL_SetRenderDrawColor(r, c.r, c.g, c.b, c.a);
                const SDL_FRect f{float(x0), float(y0), float(x1 - x0), float(y1 - y0)};
                SDL_RenderFillRectF(r, &f);
            }};
}

// The list gets the alpha in the colour, while SDL keeps it on the texture, so the direct form
// sets it before each copy. opaqueTexture tells only of the texture's format: an opaque one drawn
// at alpha 200 still lets what lies below show through.
Draw image(DrawList::Clip clip, bool opaqueTexture, SDL_FRect dst, Uint8 alpha) {
    return {[=](DrawList& l, SDL_Texture* o, SDL_Texture* a) {
                l.copy(clip, opaqueTexture ? o : a, dst, SDL_Color{255, 255, 255, alpha},
                       opaqueTexture);
            },
            [=](SDL_Renderer* r, SDL_Texture* o, SDL_Texture* a) {
                setClip(r, clip);
                SDL_Texture* t = opaqueTexture ? o : a;
                SDL_SetTextureAlphaMod(t, alpha);
                SDL_RenderCopyF(r, t, nullptr, &dst);
            }};
}

Draw triangle(DrawList::Clip clip, SDL_Color c) {
    const std::vector<SDL_Vertex> v = {
        {{3.5f, 2.0f}, c, {0, 0}}, {{60.0f, 30.0f}, c, {0, 0}}, {{10.0f, 61.0f}, c, {0, 0}}};
    // The closures hold copies of the vertices, which therefore outlive this function. Neither
    // form uses indices: the list gets an empty set and SDL a null pointer.
    return {[=](DrawList& l, SDL_Texture*, SDL_Texture*) { l.geometry(clip, v, {}); },
            [=](SDL_Renderer* r, SDL_Texture*, SDL_Texture*) {
                setClip(r, clip);
                SDL_RenderGeometry(r, nullptr, v.data(), int(v.size()), nullptr, 0);
            }};
}

TEST(DrawListTest, WhatLaterOpaqueDrawsCoverIsLeftOutWithTheSamePixels) {
    const SDL_Color red{200, 0, 0, 255};
    const SDL_Color glass{0, 90, 200, 120};
    const SDL_Color black{0, 0, 0, 255};
    struct Case {
        const char* name;
        std::vector<Draw> draws;
    };
    // Each case puts draws under something that hides them wholly, partly or not at all. The image
    // at x 3.4 with width 50.3 ends at 53.7, so its edges cut through columns 3 and 53; a cover
    // taken even one column too wide would lose red or glass that SDL leaves visible.
    const std::vector<Case> cases = {
        {"a fill under a smaller opaque fill",
         {fill(noClip(), 0, 0, 64, 64, red), fill(noClip(), 8, 8, 40, 40, black)}},
        {"translucent fills between, and over",
         {fill(noClip(), 0, 0, 64, 64, red), fill(noClip(), 4, 4, 50, 20, glass),
          fill(noClip(), 2, 2, 60, 60, black), fill(noClip(), 10, 10, 30, 60, glass)}},
        {"a clipped opaque fill covers only its clip",
         {fill(noClip(), 0, 0, 64, 64, glass), fill(clipTo(5, 7, 20, 30), 0, 0, 64, 64, red)}},
        {"an opaque image at fractions of a pixel, clipped",
         {fill(noClip(), 0, 0, 64, 64, red), triangle(noClip(), glass),
          image(clipTo(0, 6, 64, 50), true, SDL_FRect{3.4f, -20.6f, 50.3f, 90.7f}, 255),
          fill(noClip(), 0, 30, 64, 34, glass)}},
        {"an image with alpha, or faded, hides nothing",
         {fill(noClip(), 0, 0, 64, 64, red),
          image(noClip(), false, SDL_FRect{0.0f, 0.0f, 64.0f, 64.0f}, 255),
          triangle(noClip(), black),
          image(noClip(), true, SDL_FRect{1.5f, 1.5f, 60.0f, 60.0f}, 200)}},
        {"a fill whose clip is off the cover",
         {fill(clipTo(0, 0, 10, 64), 0, 0, 64, 64, red),
          image(noClip(), true, SDL_FRect{12.0f, 0.0f, 52.0f, 64.0f}, 255),
          fill(clipTo(40, 40, 9, 9), 0, 0, 64, 64, glass)}},
    };
    for (const Case& c : cases) {
        // New canvases for each case, so no pixels, clip or texture alpha carry over from the last
        // one.
        Canvas listed;
        Canvas direct;
        SDL_Texture* listedOpaque = listed.texture(false);
        SDL_Texture* listedAlpha = listed.texture(true);
        SDL_Texture* directOpaque = direct.texture(false);
        SDL_Texture* directAlpha = direct.texture(true);
        DrawList list;
        for (const Draw& d : c.draws) {
            d.listed(list, listedOpaque, listedAlpha);
            d.direct(direct.renderer, directOpaque, directAlpha);
        }
        list.draw(listed.renderer);
        // Compares the 4096 pixels without tolerance, so a rounding difference in a single blend
        // fails the case.
        EXPECT_EQ(listed.pixels(), direct.pixels()) << c.name;
    }
}

TEST(DrawListTest, ListsAreTheSameOnlyWithTheSameDrawsAndValues) {
    const SDL_Color c{1, 2, 3, 255};
    // Each parameter changes one recorded value: the fill's left edge, its colour or the height of
    // one vertex. The expectations below vary them one at a time, so a value left out of the
    // comparison shows up by itself.
    const auto record = [&](int x, Uint8 blue, float vertexY) {
        DrawList l;
        l.fillRect(noClip(), x, 0, 10, 10, SDL_Color{1, 2, blue, 255});
        l.geometry(clipTo(0, 0, 5, 5),
                   {{{0, 0}, c, {0, 0}}, {{4, 0}, c, {0, 0}}, {{0, vertexY}, c, {0, 0}}}, {});
        return l;
    };
    const DrawList base = record(0, 3, 4.0f);
    EXPECT_TRUE(record(0, 3, 4.0f).sameAs(base));
    EXPECT_FALSE(record(1, 3, 4.0f).sameAs(base));
    EXPECT_FALSE(record(0, 4, 4.0f).sameAs(base));
    EXPECT_FALSE(record(0, 3, 4.5f).sameAs(base));
    EXPECT_FALSE(DrawList().sameAs(base));
}

}  // namespace
}  // namespace pucklane
