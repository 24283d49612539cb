/*
 * Records a frame's draws and plays them back to an SDL renderer without the parts that later
 * opaque draws hide. Each recording call appends an Op with its reach, the pixels it may touch,
 * and an opaque fill or copy also gets a cover, the pixels it is sure to fill. draw() first has
 * occlude() compare reaches with covers, then issues what is left in recorded order. The list
 * survives drawing until clear(), so sameAs() can compare it with another one.
 */
#include "platform/DrawList.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace pucklane {

namespace {

// Enough for the frame's few large opaque draws; more would only cost time.
constexpr std::size_t kMaxCovers = 32;
// A cover can split a piece into four, so cutting stops once a fill has more pieces than this.
// What is left uncut is drawn and then painted over, which costs time but leaves the picture the
// same.
constexpr std::size_t kMaxPieces = 16;

// Rounds down below zero too, where a plain cast would go towards zero: -0.5 gives -1, not 0.
int floorInt(float v) {
    return int(std::floor(v));
}
int ceilInt(float v) {
    return int(std::ceil(v));
}

}  // namespace

// A box that misses the clip comes out with a far edge at or before its near edge; occlude()
// relies on empty() to catch that.
DrawList::Box DrawList::clipped(const Box& b, const Clip& clip) {
    if (!clip.on) {
        return b;
    }
    return {std::max(b.x0, clip.rect.x), std::max(b.y0, clip.rect.y),
            std::min(b.x1, clip.rect.x + clip.rect.w), std::min(b.y1, clip.rect.y + clip.rect.h)};
}

void DrawList::fillRect(const Clip& clip, int x0, int y0, int x1, int y1, SDL_Color color) {
    Op op{Kind::Fill, clip, color};
    op.reach = clipped({x0, y0, x1, y1}, clip);
    // A translucent fill lets what is below show through, so it gets no cover.
    if (color.a == 255) {
        op.cover = op.reach;
    }
    ops_.push_back(op);
}

void DrawList::geometry(const Clip& clip, std::vector<SDL_Vertex> vertices,
                        std::vector<int> indices) {
    // The bounds below start from the first vertex, so there must be one.
    if (vertices.empty()) {
        return;
    }
    Op op{Kind::Geometry, clip, SDL_Color{255, 255, 255, 255}};
    float x0 = vertices[0].position.x;
    float y0 = vertices[0].position.y;
    float x1 = x0;
    float y1 = y0;
    for (const SDL_Vertex& v : vertices) {
        x0 = std::min(x0, v.position.x);
        y0 = std::min(y0, v.position.y);
        x1 = std::max(x1, v.position.x);
        y1 = std::max(y1, v.position.y);
    }
    // The reach may be too large but never too small, or a cover could drop pixels that should
    // show. Hence the extra pixel: vertices from 2.5 to 10.2 reach from 2 up to 12.
    op.reach = clipped({floorInt(x0), floorInt(y0), ceilInt(x1) + 1, ceilInt(y1) + 1}, clip);
    op.firstVertex = vertices_.size();
    op.vertexCount = vertices.size();
    // The indices are kept as given, counted from this op's own first vertex; draw() passes a
    // pointer to that vertex to match.
    op.firstIndex = indices_.size();
    op.indexCount = indices.size();
    vertices_.insert(vertices_.end(), vertices.begin(), vertices.end());
    indices_.insert(indices_.end(), indices.begin(), indices.end());
    ops_.push_back(op);
}

void DrawList::copy(const Clip& clip, SDL_Texture* texture, const SDL_FRect& dst, SDL_Color mod,
                    bool opaque) {
    Op op{Kind::CopyF, clip, mod, texture};
    op.dstF = dst;
    const float x1 = dst.x + dst.w;
    const float y1 = dst.y + dst.h;
    op.reach = clipped({floorInt(dst.x), floorInt(dst.y), ceilInt(x1) + 1, ceilInt(y1) + 1}, clip);
    // The caller vouches that the texture has no see-through pixels; if it has, draws below it go
    // missing. For x 2.3 and width 10 the cover runs from 3 to 11, the reach from 2 to 14.
    if (opaque && mod.a == 255) {
        // Only the pixels wholly inside, less one on the far edges: a
        // software renderer truncates the position and the size apart.
        op.cover =
            clipped({ceilInt(dst.x), ceilInt(dst.y), floorInt(x1) - 1, floorInt(y1) - 1}, clip);
    }
    ops_.push_back(op);
}

void DrawList::copy(const Clip& clip, SDL_Texture* texture, const SDL_Rect& dst, SDL_Color mod) {
    Op op{Kind::Copy, clip, mod, texture};
    op.dst = dst;
    // Whole pixels need no margin. No cover is set, so this kind of copy hides nothing below it.
    op.reach = clipped({dst.x, dst.y, dst.x + dst.w, dst.y + dst.h}, clip);
    ops_.push_back(op);
}

void DrawList::occlude() {
    // From the last draw back: what a later opaque draw covers needs no
    // drawing before it.
    pieces_.clear();
    // Holds the covers of later draws only, as the ops are visited from the last to the first.
    std::vector<Box> covers;
    std::vector<Box> pieces;
    std::vector<Box> next;
    for (auto it = ops_.rbegin(); it != ops_.rend(); ++it) {
        Op& op = *it;
        if (op.reach.empty()) {
            op.dropped = true;
            continue;
        }
        if (op.kind == Kind::Fill) {
            pieces.assign(1, op.reach);
            for (const Box& c : covers) {
                if (pieces.size() > kMaxPieces) {
                    break;
                }
                next.clear();
                for (const Box& p : pieces) {
                    // Far edges are exclusive, so boxes that merely touch don't overlap and the
                    // piece stays whole.
                    if (p.x1 <= c.x0 || c.x1 <= p.x0 || p.y1 <= c.y0 || c.y1 <= p.y0) {
                        next.push_back(p);
                        continue;
                    }
                    // The part above, below, left and right of the cover.
                    const int y0 = std::max(p.y0, c.y0);
                    const int y1 = std::min(p.y1, c.y1);
                    // The four parts never overlap, so a translucent fill isn't blended twice
                    // anywhere. A piece from (0, 0) to (10, 10) under a cover from (4, 4) to (20,
                    // 20) leaves the top 10 by 4 and a left part of 4 by 6; the other two are
                    // empty.
                    const Box parts[4] = {{p.x0, p.y0, p.x1, y0},
                                          {p.x0, y1, p.x1, p.y1},
                                          {p.x0, y0, std::max(p.x0, c.x0), y1},
                                          {std::min(p.x1, c.x1), y0, p.x1, y1}};
                    for (const Box& part : parts) {
                        if (!part.empty()) {
                            next.push_back(part);
                        }
                    }
                }
                std::swap(pieces, next);
            }
            // A position rather than a pointer, since pieces_ may move as it grows.
            op.piece = pieces_.size();
            op.pieceCount = pieces.size();
            pieces_.insert(pieces_.end(), pieces.begin(), pieces.end());
            op.dropped = pieces.empty();
        } else {
            // Geometry and copies aren't cut up. They go only when a single cover holds their
            // whole reach; two covers that hide one just between them leave it drawn.
            op.dropped = std::any_of(covers.begin(), covers.end(), [&](const Box& c) {
                return c.x0 <= op.reach.x0 && c.y0 <= op.reach.y0 && op.reach.x1 <= c.x1 &&
                       op.reach.y1 <= c.y1;
            });
        }
        // The cover joins after the op's own test, so an op can't hide itself. A dropped op adds
        // none, since later covers already hide its area. Once the list is full, further covers
        // are ignored and more gets drawn.
        if (!op.dropped && !op.cover.empty() && covers.size() < kMaxCovers) {
            covers.push_back(op.cover);
        }
    }
}

void DrawList::draw(SDL_Renderer* renderer, const Op& op, Clip& current) const {
    // `current` mirrors the clip set on the renderer, so SDL is called only on a change. While
    // both are off, their rectangles don't matter.
    if (op.clip.on != current.on ||
        (op.clip.on && (op.clip.rect.x != current.rect.x || op.clip.rect.y != current.rect.y ||
                        op.clip.rect.w != current.rect.w || op.clip.rect.h != current.rect.h))) {
        SDL_RenderSetClipRect(renderer, op.clip.on ? &op.clip.rect : nullptr);
        current = op.clip;
    }
    switch (op.kind) {
        case Kind::Fill: {
            SDL_SetRenderDrawColor(renderer, op.color.r, op.color.g, op.color.b, op.color.a);
            for (std::size_t i = 0; i < op.pieceCount; ++i) {
                const Box& b = pieces_[op.piece + i];
                const SDL_FRect rect{float(b.x0), float(b.y0), float(b.x1 - b.x0),
                                     float(b.y1 - b.y0)};
                SDL_RenderFillRectF(renderer, &rect);
            }
            break;
        }
        case Kind::Geometry:
            // The colours come from the vertices; op.color plays no part here.
            SDL_RenderGeometry(renderer, nullptr, vertices_.data() + op.firstVertex,
                               int(op.vertexCount), indices_.data() + op.firstIndex,
                               int(op.indexCount));
            break;
        case Kind::CopyF:
            SDL_SetTextureAlphaMod(op.texture, op.color.a);
            SDL_RenderCopyF(renderer, op.texture, nullptr, &op.dstF);
            break;
        case Kind::Copy:
            // A texture keeps its mods from one draw to the next, so both are set before each of
            // these copies.
            SDL_SetTextureColorMod(op.texture, op.color.r, op.color.g, op.color.b);
            SDL_SetTextureAlphaMod(op.texture, op.color.a);
            SDL_RenderCopy(renderer, op.texture, nullptr, &op.dst);
            break;
    }
}

void DrawList::draw(SDL_Renderer* renderer) {
    // Sets the dropped flags and pieces that the loop below reads, and rebuilds them on each run,
    // so a list can be drawn again.
    occlude();
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    Clip current;
    // The renderer has to start without a clip, to agree with the fresh `current`.
    SDL_RenderSetClipRect(renderer, nullptr);
    for (const Op& op : ops_) {
        if (!op.dropped) {
            draw(renderer, op, current);
        }
    }
    SDL_RenderSetClipRect(renderer, nullptr);
}

void DrawList::clear() {
    // The vectors keep their memory, so refilling the list allocates only when it outgrows the
    // earlier frames.
    ops_.clear();
    vertices_.clear();
    indices_.clear();
    pieces_.clear();
}

// Leaves out the dropped flag and the pieces, which occlude() fills in, so a list already drawn
// can equal one just recorded. Textures compare by address: new pixels in the same texture don't
// count as a difference.
bool DrawList::same(const Op& a, const Op& b) {
    const auto sameColor = [](SDL_Color x, SDL_Color y) {
        return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
    };
    const auto sameRect = [](const SDL_Rect& x, const SDL_Rect& y) {
        return x.x == y.x && x.y == y.y && x.w == y.w && x.h == y.h;
    };
    return a.kind == b.kind && a.clip.on == b.clip.on && sameRect(a.clip.rect, b.clip.rect) &&
           sameColor(a.color, b.color) && a.texture == b.texture && a.dstF.x == b.dstF.x &&
           a.dstF.y == b.dstF.y && a.dstF.w == b.dstF.w && a.dstF.h == b.dstF.h &&
           sameRect(a.dst, b.dst) && a.firstVertex == b.firstVertex &&
           a.vertexCount == b.vertexCount && a.firstIndex == b.firstIndex &&
           a.indexCount == b.indexCount && a.reach.x0 == b.reach.x0 && a.reach.y0 == b.reach.y0 &&
           a.reach.x1 == b.reach.x1 && a.reach.y1 == b.reach.y1;
}

bool DrawList::sameAs(const DrawList& other) const {
    // Equal sizes are settled first, as the loops below index both lists by the same position.
    if (ops_.size() != other.ops_.size() || vertices_.size() != other.vertices_.size() ||
        indices_ != other.indices_) {
        return false;
    }
    for (std::size_t i = 0; i < ops_.size(); ++i) {
        if (!same(ops_[i], other.ops_[i])) {
            return false;
        }
    }
    for (std::size_t i = 0; i < vertices_.size(); ++i) {
        const SDL_Vertex& a = vertices_[i];
        const SDL_Vertex& b = other.vertices_[i];
        if (a.position.x != b.position.x || a.position.y != b.position.y ||
            a.color.r != b.color.r || a.color.g != b.color.g || a.color.b != b.color.b ||
            a.color.a != b.color.a || a.tex_coord.x != b.tex_coord.x ||
            a.tex_coord.y != b.tex_coord.y) {
            return false;
        }
    }
    return true;
}

}  // namespace pucklane
