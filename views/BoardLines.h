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

}  // namespace pucklane
