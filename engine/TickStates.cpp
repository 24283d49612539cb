#include "TickStates.h"

#include <cstdio>

#include "Board.h"

namespace pucklane {

void TickStates::pucksMoving(const Board& board, int, double) {
    const ExactThrow* exact = board.exactThrow();
    if (exact == nullptr) return;
    const int tick = exact->ticksPlayed();
    if (tick > upTo_ || (!frames_.empty() && frames_.back().tick >= tick)) return;
    Frame f;
    f.tick = tick;
    for (int i = 0; i < Match::kPucks; ++i) {
        f.at[static_cast<std::size_t>(i)] = board.match().puck(i).location();
    }
    frames_.push_back(f);
}

std::string TickStates::json() const {
    std::string out = "[";
    for (const Frame& f : frames_) {
        if (out.size() > 1) out += ",";
        out += "[" + std::to_string(f.tick) + ",[";
        for (std::size_t i = 0; i < f.at.size(); ++i) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%s[%.9g,%.9g]", i > 0 ? "," : "",
                          static_cast<double>(f.at[i].x), static_cast<double>(f.at[i].y));
            out += buf;
        }
        out += "]]";
    }
    return out + "]";
}

}  // namespace pucklane
