#pragma once

#include <cmath>
#include <memory>

#include "engine/Rules.h"
#include "platform/AffineTransform.h"
#include "platform/View.h"

namespace pucklane {

// Adds the two zone lines and the foul line to `board`: black, one point high, across the board,
// each at the mapped y rounded to a whole point.
inline void addBoardLines(View& board, const AffineTransform& toViewCoords) {
    for (double y0 : {rules::kFarZoneLine, rules::kNearZoneLine, rules::kFoulLine}) {
        Rect r = toViewCoords.applyToRect(Rect(0.0f, static_cast<float>(y0), 1.0f, 0.0f));
        r.origin.y = std::round(r.origin.y);
        r.size.height = 1.0f;
        auto line = std::make_unique<View>(r);
        line->setBackgroundColor(Color::black());
        board.addSubview(std::move(line));
    }
}

// Adds the bumpers' rails around `boardRect` (points in `board`): a dark
// rubber strip `thickness` wide along each of the four edges, just outside
// them, with a lighter face toward the board.
inline void addBumperRails(View& board, const Rect& boardRect, float thickness) {
    constexpr Color kRubber{0.16f, 0.17f, 0.19f, 1.0f};
    constexpr Color kFace{0.42f, 0.44f, 0.48f, 1.0f};
    const float x0 = boardRect.origin.x;
    const float y0 = boardRect.origin.y;
    const float x1 = x0 + boardRect.size.width;
    const float y1 = y0 + boardRect.size.height;
    const float t = thickness;
    const Rect rails[] = {
        Rect(x0 - t, y0 - t, t, y1 - y0 + 2 * t),  // left
        Rect(x1, y0 - t, t, y1 - y0 + 2 * t),      // right
        Rect(x0, y0 - t, x1 - x0, t),              // far end
        Rect(x0, y1, x1 - x0, t),                  // near end
    };
    const Rect faces[] = {
        Rect(x0 - 1, y0, 1, y1 - y0),
        Rect(x1, y0, 1, y1 - y0),
        Rect(x0, y0 - 1, x1 - x0, 1),
        Rect(x0, y1, x1 - x0, 1),
    };
    for (const Rect& r : rails) {
        auto rail = std::make_unique<View>(r);
        rail->setBackgroundColor(kRubber);
        rail->setUserInteractionEnabled(false);
        board.addSubview(std::move(rail));
    }
    for (const Rect& r : faces) {
        auto face = std::make_unique<View>(r);
        face->setBackgroundColor(kFace);
        face->setUserInteractionEnabled(false);
        board.addSubview(std::move(face));
    }
}

}  // namespace pucklane
