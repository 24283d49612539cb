#include "TickStates.h"

#include <cstdio>

#include "Board.h"
#include "Rules.h"

namespace pucklane {

namespace {

TickStates::Frame frameOf(const Match& m, int tick) {
    TickStates::Frame f;
    f.tick = tick;
    for (int i = 0; i < Match::kPucks; ++i) {
        f.at[static_cast<std::size_t>(i)] = m.puck(i).location();
    }
    return f;
}

}  // namespace

void TickStates::pucksMoving(const Board& board, int, double) {
    const ExactThrow* exact = board.exactThrow();
    if (exact == nullptr) return;
    const int tick = exact->ticksPlayed();
    if (tick > upTo_ || (!frames_.empty() && frames_.back().tick >= tick)) return;
    frames_.push_back(frameOf(board.match(), tick));
}

std::vector<TickStates::Frame> TickStates::ticksOf(Match launched, int upTo) {
    std::vector<Frame> frames;
    for (int tick = 1; tick <= upTo && !launched.isAnimationFinished(); ++tick) {
        launched.tick(rules::kAnimationTick);
        frames.push_back(frameOf(launched, tick));
    }
    return frames;
}

std::string TickStates::json(const std::vector<Frame>& frames) {
    std::string out = "[";
    for (const Frame& f : frames) {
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
