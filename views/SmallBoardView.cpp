#include "SmallBoardView.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "BoardLines.h"
#include "SmallPuckView.h"

namespace pucklane {

SmallBoardView::SmallBoardView(const Rect& frame, double boardHeight) : View(frame) {
    const float w = frame.size.width;
    setFrame(
        Rect(frame.origin.x, 108.0f, w, static_cast<float>(static_cast<double>(w) * boardHeight)));
    toViewCoords_ = AffineTransform{w, 0.0f, 0.0f, w, 0.0f, 0.0f};
    fromViewCoords_ = toViewCoords_.inverted();
    setBackgroundColor(Color::brown());
    setUserInteractionEnabled(false);
    addBoardLines(*this, toViewCoords_);
}

namespace {

bool overlaps(const Rect& a, const Rect& b) {
    return a.minX() < b.maxX() && b.minX() < a.maxX() && a.minY() < b.maxY() && b.minY() < a.maxY();
}

}  // namespace

void SmallBoardView::arrangeScoreLabels() {
    std::array<SmallPuckView*, 8> shown{};
    std::size_t n = 0;
    for (const auto& child : subviews()) {
        auto* marker = dynamic_cast<SmallPuckView*>(child.get());
        if (marker == nullptr || marker->isHidden() || marker->scoreLabel()->isHidden()) continue;
        if (n < shown.size()) shown[n++] = marker;
    }
    // Front-most first (a few at most: sorted by insertion).
    for (std::size_t i = 1; i < n; ++i) {
        for (std::size_t j = i; j > 0 && shown[j]->center().y < shown[j - 1]->center().y; --j) {
            std::swap(shown[j], shown[j - 1]);
        }
    }
    const float width = frame().size.width;
    const float height = frame().size.height;
    std::array<Rect, 8> placed{};
    for (std::size_t i = 0; i < n; ++i) {
        const Rect m = shown[i]->frame();
        const Size s = shown[i]->scoreLabel()->frame().size;
        auto inStrip = [&](float x, float y) {
            return Rect(std::clamp(x, 0.0f, std::max(0.0f, width - s.width)), y, s.width, s.height);
        };
        const float midX = m.midX() - s.width * 0.5f;
        const float midY = m.midY() - s.height * 0.5f;
        const Rect candidates[] = {
            inStrip(midX, m.minY() - s.height),        // over the marker
            inStrip(midX, m.maxY()),                   // under it
            inStrip(m.minX() - s.width - 1.0f, midY),  // left of it
            inStrip(m.maxX() + 1.0f, midY),            // right of it
        };
        // Within the strip's length too: over its top it would cover what
        // lies above the strip.
        auto inside = [&](const Rect& r) { return r.minY() >= 0.0f && r.maxY() <= height; };
        auto clear = [&](const Rect& r) {
            for (std::size_t j = 0; j < i; ++j) {
                if (overlaps(r, placed[j])) return false;
            }
            return true;
        };
        Rect chosen = candidates[0];
        bool found = false;
        for (const Rect& c : candidates) {
            if (inside(c) && clear(c)) {
                chosen = c;
                found = true;
                break;
            }
        }
        // Crowded all round: over the marker (under it at the strip's top),
        // moved clear of the others.
        if (!found && !inside(chosen)) chosen = candidates[1];
        const bool down = chosen.minY() > m.minY();
        for (std::size_t tries = 0; !found && tries < n; ++tries) {
            found = true;
            for (std::size_t j = 0; j < i; ++j) {
                if (overlaps(chosen, placed[j])) {
                    chosen.origin.y = down ? placed[j].maxY() : placed[j].minY() - s.height;
                    found = false;
                }
            }
        }
        placed[i] = chosen;
        shown[i]->scoreLabel()->setFrame(
            Rect(chosen.minX() - m.minX(), chosen.minY() - m.minY(), s.width, s.height));
    }
}

}  // namespace pucklane
