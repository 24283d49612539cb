#pragma once

#include <array>
#include <string>
#include <vector>

#include "BoardObserver.h"
#include "Match.h"
#include "Types.h"

namespace pucklane {

// The pucks' places at the ticks a board's frames reached in the first
// ticks of each throw in exact ticks (ExactThrow): what two devices compare
// to show that a throw slid alike on both. A board on a virtual clock
// reaches every tick; a screen's frames some of them.
class TickStates final : public BoardObserver {
  public:
    struct Frame {
        int tick = 0;
        std::array<BoardPoint, Match::kPucks> at{};
    };
    // Keeps the frames up to tick `upTo` of the throw under way or last played.
    explicit TickStates(int upTo) : upTo_(upTo) {}

    const std::vector<Frame>& frames() const { return frames_; }
    // [[tick,[[x,y] x8]],...], each place printed with %.9g.
    std::string json() const { return json(frames_); }
    static std::string json(const std::vector<Frame>& frames);
    // Every tick up to `upTo` of the throw just launched on `launched`, as a
    // board on exact ticks plays it.
    static std::vector<Frame> ticksOf(Match launched, int upTo);

    void throwLaunched(const Board&) override { frames_.clear(); }
    void pucksMoving(const Board& board, int moving, double fastest) override;

  private:
    int upTo_;
    std::vector<Frame> frames_;
};

}  // namespace pucklane
