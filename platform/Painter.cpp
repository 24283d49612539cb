#include "platform/Painter.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/DrawList.h"
#include "platform/FontLibrary.h"
#include "platform/ImageLibrary.h"
#include "platform/TextLayout.h"

namespace pucklane {

namespace {

constexpr float kPi = 3.14159265358979f;

Uint8 to8(float v) {
    // The negated test sends NaN to 0 along with negatives, so it never reaches lround. 0.5 gives
    // 127.5, which rounds to 128.
    if (!(v > 0.0f)) {
        return 0;
    }
    return Uint8(std::lround(std::min(v, 1.0f) * 255.0f));
}

SDL_Color sdlColor(Color c, float alpha) {
    return {to8(c.r), to8(c.g), to8(c.b), to8(c.a * alpha)};
}

// The painter's clip as the list keeps it (a template: the state is private).
template <class State>
DrawList::Clip clipOf(const State& s) {
    return DrawList::Clip{s.clipped, SDL_Rect{s.clipX, s.clipY, s.clipW, s.clipH}};
}

}  // namespace

// A list passed in is borrowed; with null the painter makes one. list_ may read own_ here, so own_
// has to be declared before it in the class.
Painter::Painter(SDL_Renderer* renderer, FontLibrary& fonts, ImageLibrary& images, float scale,
                 Point pixelOrigin, DrawList* list)
    : renderer_(renderer),
      fonts_(fonts),
      images_(images),
      scale_(scale),
      pixelOrigin_(pixelOrigin),
      own_(list ? nullptr : std::make_unique<DrawList>()),
      list_(list ? list : own_.get()) {
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    // Clips travel with the commands, so one left on the renderer must not cut them as well.
    SDL_RenderSetClipRect(renderer_, nullptr);
}

Painter::~Painter() {
    // The renderer is used here once more, so it has to outlive the painter.
    if (own_) {
        own_->draw(renderer_);
    }
}

int Painter::pixelSize(const Font& font, float scale) {
    const float s = font.size * scale;
    // 17 points at scale 2 give 34 pixels. The result stays within 1 to 2048, and a NaN size gives
    // 1.
    return s >= 1.0f ? int(std::lround(std::min(s, 2048.0f))) : 1;
}

float Painter::px(float x) const {
    // The origin is already in pixels and isn't scaled: origin 100, offset 10, x 5 and scale 2
    // give 130.
    return pixelOrigin_.x + (state_.offset.x + x) * scale_;
}
float Painter::py(float y) const {
    return pixelOrigin_.y + (state_.offset.y + y) * scale_;
}

void Painter::save() {
    stack_.push_back(state_);
}

void Painter::restore() {
    // A restore() without its save() leaves the state as it is.
    if (stack_.empty()) {
        return;
    }
    state_ = stack_.back();
    stack_.pop_back();
}

void Painter::translate(Point delta) {
    state_.offset.x += delta.x;
    state_.offset.y += delta.y;
}

void Painter::multiplyAlpha(float alpha) {
    // Nested calls compound: 0.5 inside 0.5 draws at 0.25.
    state_.alpha *= alpha;
}

// Narrows the clip and never widens it; restore() brings the wider one back. It is kept in pixels,
// so a later translate() doesn't move it. A clip over 10 to 50 met by 40 to 90 leaves x 40, width
// 10.
void Painter::clipTo(const Rect& r) {
    int x0 = int(std::lround(px(r.minX())));
    int y0 = int(std::lround(py(r.minY())));
    int x1 = int(std::lround(px(r.maxX())));
    int y1 = int(std::lround(py(r.maxY())));
    if (state_.clipped) {
        x0 = std::max(x0, state_.clipX);
        y0 = std::max(y0, state_.clipY);
        x1 = std::min(x1, state_.clipX + state_.clipW);
        y1 = std::min(y1, state_.clipY + state_.clipH);
    }
    state_.clipped = true;
    state_.clipX = x0;
    state_.clipY = y0;
    // Clips that don't meet end before they start, as 30 to 20, and become width 0 rather than
    // -10.
    state_.clipW = std::max(0, x1 - x0);
    state_.clipH = std::max(0, y1 - y0);
    // SDL takes an empty clip rectangle as "no clipping", so an empty clip
    // is kept here and turns drawing off instead.
    state_.clipEmpty = state_.clipW == 0 || state_.clipH == 0;
}

bool Painter::skip(const Color& color) const {
    return state_.clipEmpty || !(color.a * state_.alpha > 0.0f);
}

void Painter::fillRect(const Rect& r, Color color) {
    if (skip(color)) {
        return;
    }
    // Edges are rounded rather than sizes, so rectangles that share an edge in points share it in
    // pixels, with no gap or overlap.
    float x0 = std::round(px(r.minX()));
    float x1 = std::round(px(r.maxX()));
    float y0 = std::round(py(r.minY()));
    float y1 = std::round(py(r.maxY()));
    // A thin line must not vanish in the rounding.
    if (x1 <= x0 && r.maxX() > r.minX()) {
        // At scale 1, a line from 10 to 10.4 rounds to 10 at both ends and is widened to end at
        // 11.
        x1 = x0 + 1.0f;
    }
    if (y1 <= y0 && r.maxY() > r.minY()) {
        y1 = y0 + 1.0f;
    }
    if (x1 <= x0 || y1 <= y0) {
        return;
    }
    list_->fillRect(clipOf(state_), int(x0), int(y0), int(x1), int(y1),
                    sdlColor(color, state_.alpha));
}

int Painter::arcSteps(float radius) const {
    // Segments per corner, half the radius in pixels: radius 10 at scale 2 gives 10. The lower
    // limit of 2 also keeps roundedPath() from dividing by zero.
    return std::clamp(int(std::max(0.0f, radius) * scale_ * 0.5f), 2, 16);
}

std::vector<float> Painter::roundedPath(const Rect& r, float radius, int steps) const {
    const float x0 = px(r.minX());
    const float y0 = py(r.minY());
    const float x1 = px(r.maxX());
    const float y1 = py(r.maxY());
    float rad = std::max(0.0f, radius) * scale_;
    // Beyond half the shorter side the arcs would cross: 20 by 10 pixels with radius 8 gets 5.
    rad = std::min(rad, std::min(x1 - x0, y1 - y0) * 0.5f);
    // Corners clockwise from the top left; each arc runs over a quarter turn.
    const float cx[4] = {x0 + rad, x1 - rad, x1 - rad, x0 + rad};
    const float cy[4] = {y0 + rad, y0 + rad, y1 - rad, y1 - rad};
    std::vector<float> xy;
    xy.reserve(std::size_t(4 * (steps + 1) * 2));
    for (int corner = 0; corner < 4; ++corner) {
        // With y pointing down, an angle of pi is the left end of the top left arc, and growing
        // angles run clockwise on screen. Each corner adds steps + 1 points; the straight sides
        // are the joins between arcs.
        const float start = kPi + static_cast<float>(corner) * kPi * 0.5f;
        for (int i = 0; i <= steps; ++i) {
            const float angle = start + (kPi * 0.5f) * float(i) / float(steps);
            xy.push_back(cx[corner] + rad * std::cos(angle));
            xy.push_back(cy[corner] + rad * std::sin(angle));
        }
    }
    return xy;
}

// Fills a fan of triangles around the average of the points. The outline must be convex: the
// centre then lies inside and the triangles don't overlap, which would show in a translucent
// colour.
void Painter::fillPolygon(const std::vector<float>& xy, Color color) {
    const std::size_t n = xy.size() / 2;
    if (n < 3) {
        return;
    }
    const SDL_Color c = sdlColor(color, state_.alpha);
    std::vector<SDL_Vertex> vertices(n + 1);
    float sx = 0.0f;
    float sy = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        vertices[i + 1] = SDL_Vertex{{xy[2 * i], xy[2 * i + 1]}, c, {0.0f, 0.0f}};
        sx += xy[2 * i];
        sy += xy[2 * i + 1];
    }
    vertices[0] = SDL_Vertex{{sx / float(n), sy / float(n)}, c, {0.0f, 0.0f}};
    std::vector<int> indices;
    indices.reserve(n * 3);
    for (std::size_t i = 0; i < n; ++i) {
        indices.push_back(0);
        indices.push_back(int(i + 1));
        // The remainder closes the fan: with 4 points the last triangle is 0, 4, 1.
        indices.push_back(int((i + 1) % n + 1));
    }
    list_->geometry(clipOf(state_), std::move(vertices), std::move(indices));
}

// Point i of one outline is joined to point i of the other, so both need equal counts and the same
// starting corner. Outer points take the even vertices, inner ones the odd.
void Painter::fillRing(const std::vector<float>& outer, const std::vector<float>& inner,
                       Color color) {
    const std::size_t n = outer.size() / 2;
    if (n < 3 || inner.size() != outer.size()) {
        return;
    }
    const SDL_Color c = sdlColor(color, state_.alpha);
    std::vector<SDL_Vertex> vertices(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        vertices[2 * i] = SDL_Vertex{{outer[2 * i], outer[2 * i + 1]}, c, {0.0f, 0.0f}};
        vertices[2 * i + 1] = SDL_Vertex{{inner[2 * i], inner[2 * i + 1]}, c, {0.0f, 0.0f}};
    }
    std::vector<int> indices;
    indices.reserve(n * 6);
    for (std::size_t i = 0; i < n; ++i) {
        const int o0 = int(2 * i);
        const int i0 = o0 + 1;
        const int o1 = int(2 * ((i + 1) % n));
        const int i1 = o1 + 1;
        // Two triangles fill the strip between neighbouring pairs. With 12 pairs, the last joins
        // vertices 22 and 23 back to 0 and 1.
        indices.insert(indices.end(), {o0, o1, i0, i0, o1, i1});
    }
    list_->geometry(clipOf(state_), std::move(vertices), std::move(indices));
}

void Painter::fillRoundedRect(const Rect& r, float radius, Color color) {
    if (skip(color) || r.maxX() <= r.minX() || r.maxY() <= r.minY()) {
        return;
    }
    fillPolygon(roundedPath(r, radius, arcSteps(radius)), color);
}

void Painter::strokeRoundedRect(const Rect& r, float radius, float lineWidth, Color color) {
    if (skip(color) || !(lineWidth > 0.0f) || r.maxX() <= r.minX() || r.maxY() <= r.minY()) {
        return;
    }
    // The line lies wholly inside the rectangle, so half the shorter side is the widest it can be
    // before the inner edge turns inside out: 10 by 4 with width 3 draws 2.
    const float w = std::min(lineWidth, std::min(r.maxX() - r.minX(), r.maxY() - r.minY()) * 0.5f);
    const float outerRadius =
        std::min(radius, std::min(r.maxX() - r.minX(), r.maxY() - r.minY()) * 0.5f);
    // Both edges need the same number of points to be joined up.
    const int steps = arcSteps(outerRadius);
    // Taking the width off the inner radius keeps the arc centres shared and the corners as thick
    // as the sides; once the line is wider than the radius, the inner corners are square.
    fillRing(roundedPath(r, outerRadius, steps),
             roundedPath(r.insetBy(w, w), std::max(0.0f, outerRadius - w), steps), color);
}

void Painter::drawImage(const std::string& name, const Rect& r) {
    if (state_.clipEmpty || !(state_.alpha > 0.0f)) {
        return;
    }
    SDL_Texture* texture = images_.texture(renderer_, name);
    if (!texture) {
        return;
    }
    const float x0 = px(r.minX());
    const float y0 = py(r.minY());
    const SDL_FRect dst{x0, y0, px(r.maxX()) - x0, py(r.maxY()) - y0};
    // Drawn larger than its pixels: a larger source, where there is one,
    // keeps it sharp at high scales.
    int width = 0;
    if (SDL_QueryTexture(texture, nullptr, nullptr, &width, nullptr) == 0 &&
        dst.w > static_cast<float>(width)) {
        if (SDL_Texture* large = images_.texture(renderer_, ImageLibrary::largeVariant(name))) {
            texture = large;
        }
    }
    // A texture without alpha, blended, overwrites what it covers.
    Uint32 format = SDL_PIXELFORMAT_UNKNOWN;
    SDL_BlendMode blend = SDL_BLENDMODE_INVALID;
    // This describes the texture alone; the current alpha goes separately in the colour. A failed
    // query counts as not opaque, and so do indexed formats, whose palette can hold alpha.
    const bool opaque = SDL_QueryTexture(texture, &format, nullptr, nullptr, nullptr) == 0 &&
                        format != SDL_PIXELFORMAT_UNKNOWN && !SDL_ISPIXELFORMAT_ALPHA(format) &&
                        !SDL_ISPIXELFORMAT_INDEXED(format) &&
                        SDL_GetTextureBlendMode(texture, &blend) == 0 &&
                        (blend == SDL_BLENDMODE_BLEND || blend == SDL_BLENDMODE_NONE);
    list_->copy(clipOf(state_), texture, dst, SDL_Color{255, 255, 255, to8(state_.alpha)}, opaque);
}

void Painter::drawText(const std::string& text, const Font& font, Color color, const Rect& r,
                       TextAlignment alignment, int maxLines) {
    if (text.empty() || skip(color)) {
        return;
    }
    const int wanted = pixelSize(Font{font.size * textScale_, font.bold}, scale_);
    const float x0 = px(r.minX());
    const float width = px(r.maxX()) - x0;
    const float y0 = py(r.minY());
    const float height = py(r.maxY()) - y0;
    // A rectangle of no size is a place, not a room: nothing is fitted to it.
    const bool fitted = width >= 1.0f && height >= 1.0f;
    const int maxWidth = fitted ? int(std::floor(width + 0.5f)) : 0;
    auto layout = [&](int size, int lineLimit) {
        std::vector<std::string> lines;
        if (maxLines == 1) {
            lines.push_back(text.substr(0, text.find('\n')));
        } else {
            lines = fonts_.wrap(text, font.bold, size, maxWidth, lineLimit);
        }
        return lines;
    };
    auto fits = [&](const std::vector<std::string>& lines, int size) {
        if (!fitted) return true;
        for (const std::string& line : lines) {
            // The texture it draws with, made once and kept: at the size
            // wanted, the usual case, this is the drawing's own.
            if (float(fonts_.render(renderer_, line, font.bold, size).width) > width + 0.5f) {
                return false;
            }
        }
        const int skipY = fonts_.lineSkip(font.bold, size);
        return float(skipY) * float(lines.size()) <= height + 1.0f;
    };
    int size = wanted;
    std::vector<std::string> lines = layout(size, std::max(0, maxLines));
    if (!fits(lines, size)) {
        // The largest size between the least and the wanted that fits.
        const int least = std::max(1, int(std::ceil(float(wanted) * kLeastFit)));
        int lo = least;
        int hi = wanted - 1;
        int best = 0;
        while (lo <= hi) {
            const int mid = (lo + hi) / 2;
            if (fits(layout(mid, std::max(0, maxLines)), mid)) {
                best = mid;
                lo = mid + 1;
            } else {
                hi = mid - 1;
            }
        }
        size = best > 0 ? best : least;
        lines = layout(size, std::max(0, maxLines));
    }
    bool cut = false;
    if (!fits(lines, size)) {
        // Still too large at the least size: what fits, ended with an ellipsis.
        cut = true;
        if (maxLines == 1) {
            lines.front() = TextLayout::ellipsized(
                lines.front(), float(maxWidth), [&](const std::string& line) {
                    return float(fonts_.measure(line, font.bold, size));
                });
        } else {
            const int skipY = fonts_.lineSkip(font.bold, size);
            const int room =
                std::max(1, int(std::floor((height + 1.0f) / float(std::max(1, skipY)))));
            lines = layout(size, room);
        }
    }
    const int skipY = fonts_.lineSkip(font.bold, size);
    std::vector<FontLibrary::Text> rendered;
    rendered.reserve(lines.size());
    for (const std::string& line : lines) {
        rendered.push_back(fonts_.render(renderer_, line, font.bold, size));
    }
    int lineHeight = 0;
    for (const auto& t : rendered) {
        lineHeight = std::max(lineHeight, t.height);
    }
    if (lineHeight == 0) {
        return;
    }
    const float block = float(skipY) * float(lines.size() - 1) + float(lineHeight);
    float y = std::round(y0 + (height - block) * 0.5f);
    const SDL_Color c = sdlColor(color, state_.alpha);
    float left = 0.0f, top = y, right = 0.0f, bottom = y;
    bool any = false;
    for (const auto& t : rendered) {
        if (t.texture) {
            float x = x0;
            if (alignment == TextAlignment::Center) {
                x = x0 + (width - float(t.width)) * 0.5f;
            } else if (alignment == TextAlignment::Right) {
                x = x0 + width - float(t.width);
            }
            // Whole pixels keep the glyphs sharp.
            const SDL_Rect dst{int(std::lround(x)), int(y), t.width, t.height};
            list_->copy(clipOf(state_), t.texture, dst, c);
            left = any ? std::min(left, float(dst.x)) : float(dst.x);
            right = any ? std::max(right, float(dst.x + dst.w)) : float(dst.x + dst.w);
            bottom = float(dst.y + dst.h);
            any = true;
        }
        y += float(skipY);
    }
    if (textLog_ != nullptr && any) {
        auto toPoints = [&](float x, float yy) {
            return Point{(x - pixelOrigin_.x) / scale_, (yy - pixelOrigin_.y) / scale_};
        };
        auto box = [&](float ax, float ay, float bx, float by) {
            const Point a = toPoints(ax, ay);
            const Point b = toPoints(bx, by);
            return Rect(a.x, a.y, b.x - a.x, b.y - a.y);
        };
        DrawnText noted;
        noted.text = text;
        noted.font = font;
        noted.fitScale = float(size) / float(wanted);
        noted.cut = cut;
        noted.frame = box(x0, y0, x0 + width, y0 + height);
        noted.extent = box(left, top, right, bottom);
        noted.clipped = state_.clipped;
        noted.clip = box(float(state_.clipX), float(state_.clipY),
                         float(state_.clipX + state_.clipW), float(state_.clipY + state_.clipH));
        noted.view = view_;
        noted.layer = layer_;
        textLog_->push_back(std::move(noted));
    }
}

}  // namespace pucklane
