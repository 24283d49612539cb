#pragma once

#include <SDL2/SDL.h>

#include <cstddef>
#include <vector>

namespace pucklane {

// A frame's drawing, kept until flush() and then sent to the renderer in the
// order it came, less what a later opaque rectangle or image overwrites
// whole: the board's wood covers its brown backing, the board's black frame
// and the window's black background, which a software GL filled anew every
// frame. What is left on screen is the same, pixel for pixel: a pixel under
// an opaque draw takes that draw's colour whatever was below it.
class DrawList {
  public:
    struct Clip {
        bool on = false;
        SDL_Rect rect{0, 0, 0, 0};
    };

    // A rectangle on whole pixels (x0 < x1, y0 < y1), alpha blended.
    void fillRect(const Clip& clip, int x0, int y0, int x1, int y1, SDL_Color color);
    void geometry(const Clip& clip, std::vector<SDL_Vertex> vertices, std::vector<int> indices);
    // `opaque`: the texture has no alpha channel, so at full alpha it
    // overwrites every pixel it covers.
    void copy(const Clip& clip, SDL_Texture* texture, const SDL_FRect& dst, SDL_Color mod,
              bool opaque);
    void copy(const Clip& clip, SDL_Texture* texture, const SDL_Rect& dst, SDL_Color mod);

    // Draws the list (and keeps it); the clip is left off.
    void draw(SDL_Renderer* renderer);
    void clear();
    bool empty() const { return ops_.empty(); }
    // The same draws with the same values: the same pixels, as long as the
    // textures hold what they held.
    bool sameAs(const DrawList& other) const;

  private:
    enum class Kind { Fill, Geometry, CopyF, Copy };
    struct Box {
        int x0, y0, x1, y1;
        bool empty() const { return x1 <= x0 || y1 <= y0; }
    };
    struct Op {
        Kind kind;
        Clip clip;
        SDL_Color color;  // the fill's colour, or the texture's modulation
        SDL_Texture* texture = nullptr;
        SDL_FRect dstF{0.0f, 0.0f, 0.0f, 0.0f};
        SDL_Rect dst{0, 0, 0, 0};
        std::size_t firstVertex = 0;  // geometry: where its vertices and indices are
        std::size_t vertexCount = 0;
        std::size_t firstIndex = 0;
        std::size_t indexCount = 0;
        Box reach{0, 0, 0, 0};  // every pixel it may touch (within the clip)
        Box cover{0, 0, 0, 0};  // pixels it overwrites whole, or empty
        std::size_t piece = 0;  // fill: its pieces left after occlusion
        std::size_t pieceCount = 0;
        bool dropped = false;
    };
    static Box clipped(const Box& b, const Clip& clip);
    void occlude();
    void draw(SDL_Renderer* renderer, const Op& op, Clip& current) const;
    static bool same(const Op& a, const Op& b);

    std::vector<Op> ops_;
    std::vector<SDL_Vertex> vertices_;
    std::vector<int> indices_;
    std::vector<Box> pieces_;
};

}  // namespace pucklane
