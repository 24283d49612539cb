#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "RecordingPresentation.h"
#include "engine/Board.h"
#include "engine/VirtualRunLoop.h"
#include "record/GameInfo.h"

namespace pucklane::test {

// A board on a virtual clock with recording views. By default both sides are
// human, so nothing happens until a test throws.
class EngineFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        gi = GameInfo::withDefaults();
        gi->setIsRedComputer(false);
        gi->setIsBlueComputer(false);
    }
    Board& build() {
        board = std::make_unique<Board>(*gi, loop, views);
        return *board;
    }
    Puck& puck(int i) { return *board->allPucks()[static_cast<std::size_t>(i)]; }
    // Puts puck i in play at rest at (x, y).
    void place(int i, float x, float y, BoardPoint v = {0, 0}) {
        puck(i).setStatus(PuckStatus::InPlay);
        puck(i).setLocation(BoardPoint{x, y});
        puck(i).setVelocity(v);
    }
    void clearBoard() {
        for (Puck* p : board->allPucks()) p->setStatus(PuckStatus::Removed);
    }
    // Runs timers until `done` holds; fails instead of hanging.
    template <typename F>
    void runUntil(F done, int maxSteps = 200000) {
        for (int i = 0; i < maxSteps && !done(); ++i) {
            ASSERT_TRUE(loop.step()) << "no timer pending";
        }
        ASSERT_TRUE(done()) << "condition not reached";
    }

    std::unique_ptr<GameInfo> gi;
    VirtualRunLoop loop;
    RecordingPresentation views;
    std::unique_ptr<Board> board;
};

}  // namespace pucklane::test
