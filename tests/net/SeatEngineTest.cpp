#include <gtest/gtest.h>

#include <memory>

#include "engine/Board.h"
#include "engine/BoardObserver.h"
#include "engine/NullPresentation.h"
#include "engine/VirtualRunLoop.h"
#include "net/OnlineMatch.h"
#include "record/GameInfo.h"
#include "tools/SeatEngine.h"

namespace pucklane {
namespace {

// The launch a headless board makes of the turn: the computer's (or the
// champion's) choice, after any refused ones.
struct BoardThrow final : BoardObserver {
    bool finished = false;
    SeatEngine::Throw out;
    void throwLaunched(const Board& b) override {
        finished = true;
        out.ok = true;
        out.from = b.activePuck().getLocation();
        out.velocity = b.activePuck().getVelocity();
    }
};

SeatEngine::Throw onBoard(const net::OnlineMatch& match, bool champion, double difficulty,
                          unsigned seed) {
    std::unique_ptr<GameInfo> gi = match.toRecord();
    gi->setAiDifficulty(difficulty);
    gi->setIsBlueComputer(match.side() == PuckColor::Blue);
    gi->setIsRedComputer(match.side() == PuckColor::Red);
    VirtualRunLoop loop;
    NullPresentation views;
    Board board(*gi, loop, views);
    board.random().reseed(seed);
    board.setAiChampion(champion);
    BoardThrow watch;
    board.setObserver(&watch);
    for (int step = 0; step < 200000 && !watch.finished && loop.step(); ++step) {
    }
    board.setObserver(nullptr);
    return watch.out;
}

// The seat's engine launches as the board does, through rounds' ends and the
// computer's refused throws at the setting's low end.
TEST(SeatEngineTest, ThrowsAsAHeadlessBoardDoes) {
    const struct {
        SeatEngine::Bot bot;
        double difficulty, friction, boardLength;
        int throws;
    } cases[] = {
        {SeatEngine::Bot::Computer, 0.5, 0.5, 1.0, 10},
        {SeatEngine::Bot::Computer, 0.0, 1.0, 0.0, 10},  // throws refused as too slow
        {SeatEngine::Bot::Computer, 0.0, 0.0, 0.5, 16},  // wild throws, some fouls
        {SeatEngine::Bot::Champion, 0.5, 0.5, 1.0, 3},
    };
    for (const auto& c : cases) {
        net::RoomSettings settings;
        settings.friction = c.friction;
        settings.boardLength = c.boardLength;
        net::OnlineMatch match(settings);
        const SeatEngine seat(c.bot, c.difficulty);
        for (int i = 0; i < c.throws; ++i) {
            const unsigned seed = static_cast<unsigned>(i);
            const SeatEngine::Throw t = seat.play(match, seed);
            const SeatEngine::Throw b =
                onBoard(match, c.bot == SeatEngine::Bot::Champion, c.difficulty, seed);
            ASSERT_TRUE(t.ok && b.ok) << "throw " << i;
            EXPECT_EQ(t.from, b.from) << "throw " << i;
            EXPECT_EQ(t.velocity, b.velocity) << "throw " << i;
            ASSERT_EQ(match.throwPuck(match.puck(), t.from, t.velocity, nullptr), "")
                << "throw " << i;
        }
    }
}

}  // namespace
}  // namespace pucklane
