/*
 * Draws the passage between two pictures held in render targets that the object makes and owns.
 * The time gives a linear progress, from which draw() either fades the new picture over the old or
 * eases it into an angle and projects one picture as a strip of narrow quads. The caller fills
 * both targets through oldScreen() and newScreen() before drawing; where a target could not be
 * made, there is nothing to draw from it.
 */
#include "platform/FlipTransition.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace pucklane {

namespace {

constexpr double kPi = 3.14159265358979323846;
// The projected vertices carry no depth, so the texture runs evenly across each triangle; narrow
// strips keep the error against true perspective small.
constexpr int kStrips = 32;
// Eye distance in card widths: how strong the perspective is.
constexpr double kEyeDistance = 2.0;

SDL_Texture* makeTarget(SDL_Renderer* renderer, int w, int h) {
    SDL_Texture* t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                       std::max(1, w), std::max(1, h));
    if (t) {
        // Copied without blending, the picture replaces what is under it, whatever alpha was left
        // in the target.
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
        SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    }
    return t;
}

}  // namespace

FlipTransition::FlipTransition(SDL_Renderer* renderer, FlipDirection direction, double start,
                               double duration, int pixelWidth, int pixelHeight, bool crossFade)
    : renderer_(renderer),
      direction_(direction),
      start_(start),
      duration_(duration > 0.0 ? duration : 0.0),
      crossFade_(crossFade) {
    old_ = makeTarget(renderer_, pixelWidth, pixelHeight);
    new_ = makeTarget(renderer_, pixelWidth, pixelHeight);
}

FlipTransition::~FlipTransition() {
    if (old_) {
        SDL_DestroyTexture(old_);
    }
    if (new_) {
        SDL_DestroyTexture(new_);
    }
}

double FlipTransition::progress(double now) const {
    // A zero duration counts as finished, which also avoids dividing by it.
    if (!(duration_ > 0.0)) {
        return 1.0;
    }
    return std::clamp((now - start_) / duration_, 0.0, 1.0);
}

void FlipTransition::draw(double now, float x, float y, float w, float h) const {
    const double p = progress(now);
    if (crossFade_) {
        if (!old_ || !new_) return;
        const SDL_FRect where{x, y, w, h};
        SDL_SetTextureAlphaMod(old_, 255);
        SDL_RenderCopyF(renderer_, old_, nullptr, &where);
        SDL_SetTextureBlendMode(new_, SDL_BLENDMODE_BLEND);
        // The old picture lies below at full strength, so this alpha alone sets the mix: at p =
        // 0.25 the new one gets 64 of 255.
        SDL_SetTextureAlphaMod(new_, static_cast<Uint8>(std::lround(p * 255.0)));
        SDL_RenderCopyF(renderer_, new_, nullptr, &where);
        SDL_SetTextureAlphaMod(new_, 255);
        return;
    }
    const double eased = (1.0 - std::cos(kPi * p)) * 0.5;
    // The easing passes 0.5 exactly at p = 0.5, when the card is edge-on, so the pictures are
    // swapped while the card has no width. At p = 0.25, eased is about 0.146 and the old card has
    // turned some 26 degrees.
    const bool second = p >= 0.5;
    SDL_Texture* texture = second ? new_ : old_;
    if (!texture) {
        return;
    }
    // The old card turns from 0 to a quarter turn, the new one from a
    // quarter turn the other side back to 0, so the motion is one rotation.
    const double angle = second ? (eased - 1.0) * kPi : eased * kPi;
    const double side = direction_ == FlipDirection::FromLeft ? 1.0 : -1.0;
    const double cx = double(x) + double(w) * 0.5;
    const double cy = double(y) + double(h) * 0.5;
    const double eye = kEyeDistance * double(w);
    std::vector<SDL_Vertex> vertices;
    vertices.reserve(2 * (kStrips + 1));
    for (int i = 0; i <= kStrips; ++i) {
        const double t = double(i) / kStrips;
        const double u = (t - 0.5) * double(w);
        const double depth = side * u * std::sin(angle);
        // Depth is at most half a width and the eye is two widths away, so for a positive width
        // the divisor stays above zero and the scale lies between 0.8 (far edge) and 1.33 (near
        // edge).
        const double f = eye / (eye - depth);
        const float sx = float(cx + u * std::cos(angle) * f);
        const float half = float(double(h) * 0.5 * f);
        const SDL_Color white{255, 255, 255, 255};
        vertices.push_back(SDL_Vertex{{sx, float(cy) - half}, white, {float(t), 0.0f}});
        vertices.push_back(SDL_Vertex{{sx, float(cy) + half}, white, {float(t), 1.0f}});
    }
    std::vector<int> indices;
    indices.reserve(kStrips * 6);
    for (int i = 0; i < kStrips; ++i) {
        const int a = 2 * i;
        // Each column added a top and a bottom vertex, so strip 0 is the triangles 0, 2, 1 and 1,
        // 2, 3.
        indices.insert(indices.end(), {a, a + 2, a + 1, a + 1, a + 2, a + 3});
    }
    SDL_RenderGeometry(renderer_, texture, vertices.data(), int(vertices.size()), indices.data(),
                       int(indices.size()));
}

}  // namespace pucklane
