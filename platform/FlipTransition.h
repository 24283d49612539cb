#pragma once

struct SDL_Renderer;
struct SDL_Texture;

namespace pucklane {

enum class FlipDirection { FromLeft, FromRight };

// A card flip about the vertical axis between two pictures of the screen:
// the old one turns away to edge-on at half time, the new one turns in from
// edge-on, with perspective, easing in and out. The old picture is taken
// once at the start; the new one is the live screen, drawn into a texture
// every frame so it goes on moving.
class FlipTransition {
  public:
    // `crossFade`: for reduced motion, the new picture fades in over the
    // old one in place of the turn.
    FlipTransition(SDL_Renderer* renderer, FlipDirection direction, double start, double duration,
                   int pixelWidth, int pixelHeight, bool crossFade = false);
    ~FlipTransition();
    FlipTransition(const FlipTransition&) = delete;
    FlipTransition& operator=(const FlipTransition&) = delete;

    FlipDirection direction() const { return direction_; }
    double start() const { return start_; }
    double end() const { return start_ + duration_; }
    // 0 at the start to 1 at the end, clamped.
    double progress(double now) const;
    bool showsNewScreen(double now) const { return crossFade_ || progress(now) >= 0.5; }
    bool isCrossFade() const { return crossFade_; }

    // Render targets of the area's size, or null if the renderer has none.
    SDL_Texture* oldScreen() const { return old_; }
    SDL_Texture* newScreen() const { return new_; }

    // Draws the card for the time `now` with its top left at (x, y) pixels,
    // w x h pixels when face on.
    void draw(double now, float x, float y, float w, float h) const;

  private:
    SDL_Renderer* renderer_;
    FlipDirection direction_;
    double start_;
    double duration_;
    bool crossFade_;
    SDL_Texture* old_ = nullptr;
    SDL_Texture* new_ = nullptr;
};

}  // namespace pucklane
