// Computer-against-computer matches over random settings, checking the
// invariants of play on every timer step.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>

#include "engine/Board.h"
#include "engine/NullPresentation.h"
#include "engine/VirtualRunLoop.h"
#include "record/GameInfo.h"

namespace pucklane {
namespace {

struct Invariants final : BoardObserver {
    int matches = 0;
    int lastBlueTotal = 0;
    int lastRedTotal = 0;
    void roundEnded(const Board& b, int blueScore, int redScore, bool) override {
        EXPECT_TRUE(blueScore >= 0 && blueScore <= 16 && redScore >= 0 && redScore <= 16);
        EXPECT_TRUE(blueScore == 0 || redScore == 0);  // one side scores at most
        EXPECT_GE(b.match().blueTotal(), lastBlueTotal);
        EXPECT_GE(b.match().redTotal(), lastRedTotal);
        lastBlueTotal = b.match().blueTotal();
        lastRedTotal = b.match().redTotal();
    }
    void matchEnded(const Board& b) override {
        ++matches;
        EXPECT_GE(std::max(b.match().blueTotal(), b.match().redTotal()), b.match().gamePoints());
        lastBlueTotal = 0;
        lastRedTotal = 0;
    }
};

// The parameter is the shard's number, which seeds both the settings and the boards.
class Soak : public ::testing::TestWithParam<int> {};

TEST_P(Soak, MatchesOverRandomSettings) {
    const int matchesPerShard =
        std::getenv("PUCKLANE_SOAK_MATCHES") ? std::atoi(std::getenv("PUCKLANE_SOAK_MATCHES")) : 20;
    std::mt19937 settings(static_cast<unsigned>(GetParam()));
    std::uniform_real_distribution<double> position(0.0, 1.0);
    for (int m = 0; m < matchesPerShard; ++m) {
        auto gi = GameInfo::withDefaults();
        gi->setIsBlueComputer(true);
        gi->setIsRedComputer(true);
        gi->setAiDifficulty(position(settings));
        gi->setBoardHeight(position(settings));
        gi->setFriction(position(settings));
        gi->setElasticity(position(settings));
        gi->setBumpers(position(settings) < 0.5);
        gi->setGamePoints(position(settings) < 0.5 ? 11 : 21);
        SCOPED_TRACE(::testing::Message()
                     << "shard " << GetParam() << " match " << m << " difficulty "
                     << gi->aiDifficulty() << " length " << gi->boardHeight() << " friction "
                     << gi->friction() << " elasticity " << gi->elasticity() << " bumpers "
                     << gi->bumpers() << " points " << gi->gamePoints());

        VirtualRunLoop loop;
        NullPresentation views;
        Board board(*gi, loop, views);
        Invariants invariants;
        board.setObserver(&invariants);
        board.random().reseed(static_cast<unsigned>(GetParam() * 1000 + m));

        // The longest a throw can slide: launch speeds stay below
        // sqrt(2 f d) for the longest aim, and contacts never add speed.
        const double longestSlide = std::sqrt(2.0 * 12.0 / board.match().friction());
        const int tickBound = static_cast<int>(longestSlide / 0.02) + 400;
        long steps = 0;
        while (invariants.matches == 0) {
            ASSERT_TRUE(loop.step());
            ASSERT_LT(++steps, 5000000L) << "match did not end";
            ASSERT_LE(board.ticksSinceLaunch(), tickBound);
            for (const Puck* p : board.allPucks()) {
                const BoardPoint at = p->getLocation();
                const BoardPoint v = p->getVelocity();
                ASSERT_TRUE(std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(v.x) &&
                            std::isfinite(v.y));
            }
            ASSERT_TRUE(board.match().blueScore() >= 0 && board.match().blueScore() <= 16);
            ASSERT_TRUE(board.match().redScore() >= 0 && board.match().redScore() <= 16);
        }
        board.setObserver(nullptr);
    }
}

// Range leaves out its end, so the shards are 1 to 16, or 320 matches at the default of 20 each.
INSTANTIATE_TEST_SUITE_P(Shards, Soak, ::testing::Range(1, 17));

}  // namespace
}  // namespace pucklane
