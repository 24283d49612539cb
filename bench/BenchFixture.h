#pragma once

// A board of its own on a clock set by hand, for the benchmarks.

#include <functional>
#include <memory>

#include "engine/Board.h"
#include "engine/NullPresentation.h"
#include "record/GameInfo.h"

namespace pucklane::bench {

// A clock the benchmark sets by hand; timers are only counted.
class ManualLoop final : public RunLoop {
  public:
    TimerId scheduleTimer(double, bool, std::function<void()>) override { return ++last; }
    void invalidateTimer(TimerId) override {}
    double now() const override { return clock; }
    double clock = 0.0;
    TimerId last = 0;
};

struct Fixture {
    explicit Fixture(double difficulty = 0.3) {
        gi = GameInfo::withDefaults();
        gi->setIsRedComputer(false);
        gi->setAiDifficulty(difficulty);
        board = std::make_unique<Board>(*gi, loop, views);
    }
    Puck& puck(int i) { return *board->allPucks()[static_cast<std::size_t>(i)]; }
    void place(int i, float x, float y, BoardPoint v = {0, 0}) {
        puck(i).setStatus(PuckStatus::InPlay);
        puck(i).setLocation({x, y});
        puck(i).setVelocity(v);
    }
    // Seven pucks spread over the scoring end; the active puck (0) to throw.
    void sevenInPlay() {
        const float spots[7][2] = {{0.3f, 0.2f}, {0.6f, 0.4f},   {0.5f, 0.9f}, {0.2f, 1.4f},
                                   {0.8f, 0.1f}, {0.45f, 0.55f}, {0.7f, 1.9f}};
        for (int i = 1; i < 8; ++i) place(i, spots[i - 1][0], spots[i - 1][1]);
        puck(0).setStatus(PuckStatus::InPlay);
    }
    std::unique_ptr<GameInfo> gi;
    ManualLoop loop;
    NullPresentation views;
    std::unique_ptr<Board> board;
};

}  // namespace pucklane::bench
