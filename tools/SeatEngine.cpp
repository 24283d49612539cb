#include "SeatEngine.h"

#include <cmath>
#include <random>

#include "engine/Board.h"
#include "engine/BoardObserver.h"
#include "engine/NullPresentation.h"
#include "engine/VirtualRunLoop.h"
#include "record/GameInfo.h"

namespace pucklane {

namespace {

constexpr int kMaxTries = 200;
// Bounds the step loop, so a throw that never finishes gives a result with ok false instead of a
// hang.
constexpr std::uint64_t kMaxSteps = 200000;

struct Watch final : BoardObserver {
    bool launched = false;
    bool refused = false;
    BoardPoint from, velocity;
    void throwLaunched(const Board& b) override {
        launched = true;
        from = b.activePuck().getLocation();
        velocity = b.activePuck().getVelocity();
    }
    void throwRefused(const Board&, ThrowRefusal) override { refused = true; }
};

}  // namespace

SeatEngine::Throw SeatEngine::play(const net::OnlineMatch& match, unsigned seed) const {
    std::unique_ptr<GameInfo> gi = match.toRecord();
    gi->setAiDifficulty(difficulty_);
    const bool computer = bot_ != Bot::Random;
    gi->setIsBlueComputer(computer && match.side() == PuckColor::Blue);
    gi->setIsRedComputer(computer && match.side() == PuckColor::Red);
    VirtualRunLoop loop;
    NullPresentation presentation;
    Board board(*gi, loop, presentation);
    board.random().reseed(seed);
    board.setAiChampion(bot_ == Bot::Champion);
    Watch watch;
    board.setObserver(&watch);

    Throw out;
    if (!computer) {
        // A random launch the engine accepts, aimed roughly up the board.
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        const double reach = board.boardHeight() - 0.4;
        for (int i = 0; i < kMaxTries && !watch.launched; ++i) {
            watch.refused = false;
            const double distance = reach * (0.7 + 0.35 * unit(rng));
            const double speed = std::sqrt(2.0 * board.friction() * distance);
            const BoardPoint from{static_cast<float>(0.2 + 0.6 * unit(rng)),
                                  static_cast<float>(board.boardHeight() - 0.4)};
            const BoardPoint v{static_cast<float>((unit(rng) - 0.5) * 0.3),
                               static_cast<float>(-speed)};
            board.dragPuck(from);
            board.throwPuck(v);
        }
    }
    for (std::uint64_t step = 0; step < kMaxSteps && !watch.launched; ++step) {
        if (!loop.step()) break;
    }
    board.setObserver(nullptr);
    if (!watch.launched) {
        return out;
    }
    out.ok = true;
    out.from = watch.from;
    out.velocity = watch.velocity;
    return out;
}

}  // namespace pucklane
