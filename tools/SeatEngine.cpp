#include "SeatEngine.h"

#include <cmath>
#include <random>

#include "engine/Board.h"
#include "engine/BoardObserver.h"
#include "engine/NullPresentation.h"
#include "engine/TickStates.h"
#include "engine/VirtualRunLoop.h"
#include "record/GameInfo.h"

namespace pucklane {

namespace {

constexpr int kMaxTries = 200;
constexpr std::uint64_t kMaxSteps = 200000;

struct Watch final : BoardObserver {
    bool launched = false;
    bool refused = false;
    bool finished = false;
    BoardPoint from, velocity;
    Match launchedMatch;  // just after the launch
    void throwLaunched(const Board& b) override {
        launched = true;
        // The launch as made, which every other party plays again.
        from = b.activePuck().initPos();
        velocity = b.activePuck().dir();
        launchedMatch = b.match();
    }
    void throwRefused(const Board&, ThrowRefusal) override { refused = true; }
    // Read here: the board sets the next turn up as soon as this returns.
    void throwFinished(const Board& b) override {
        finished = true;
        ticks = b.ticksSinceLaunch();
        const auto& all = b.allPucks();
        for (std::size_t i = 0; i < all.size() && i < pucks.size(); ++i) {
            pucks[i] =
                net::WirePuck{all[i]->getLocation().x, all[i]->getLocation().y, all[i]->status()};
        }
    }
    int ticks = 0;
    net::WirePucks pucks{};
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
    board.setExactTicks(true);  // as every device and the server play a throw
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
    for (std::uint64_t step = 0; step < kMaxSteps && !watch.finished; ++step) {
        if (!loop.step()) break;
    }
    board.setObserver(nullptr);
    if (!watch.finished || !watch.launched) {
        return out;
    }
    out.ok = true;
    out.from = watch.from;
    out.velocity = watch.velocity;
    out.ticks = watch.ticks;
    out.pucks = watch.pucks;
    out.tickStates = TickStates::json(TickStates::ticksOf(watch.launchedMatch, kTickStates));
    return out;
}

}  // namespace pucklane
