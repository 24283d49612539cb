#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "EngineFixture.h"
#include "engine/ExactThrow.h"
#include "engine/LoggedThrow.h"
#include "engine/Replay.h"
#include "engine/Rules.h"

namespace pucklane::test {
namespace {

// A virtual loop whose clock reads late by a repeating pattern of lags, as a
// device's frames fall when they like.
class LaggingLoop final : public RunLoop {
  public:
    explicit LaggingLoop(VirtualRunLoop& inner, std::vector<double> lags)
        : inner_(inner), lags_(std::move(lags)) {}
    TimerId scheduleTimer(double interval, bool repeats, std::function<void()> callback) override {
        return inner_.scheduleTimer(interval, repeats, [this, callback] {
            ++frame_;
            callback();
        });
    }
    void invalidateTimer(TimerId id) override { inner_.invalidateTimer(id); }
    double now() const override { return inner_.now() + lags_[frame_ % lags_.size()]; }

  private:
    VirtualRunLoop& inner_;
    std::vector<double> lags_;
    std::size_t frame_ = 0;
};

struct Watch final : BoardObserver {
    std::optional<Match::RestState> predicted;
    int finished = 0;
    int contacts = 0;
    void pucksCollided(const Board&, int, int, double) override { ++contacts; }
    void throwLaunched(const Board& b) override {
        ASSERT_NE(b.exactThrow(), nullptr);
        predicted = b.exactThrow()->rest();
    }
    void throwFinished(const Board&) override { ++finished; }
};

// A throw up the board into a resting puck of the other side, on a board
// with its bumpers on, so that the throw has contacts and bounces.
class ExactThrowTest : public EngineFixture,
                       public ::testing::WithParamInterface<std::vector<double>> {
  protected:
    void SetUp() override {
        EngineFixture::SetUp();
        gi->setBumpers(true);
    }
    static constexpr BoardPoint kAimed{0.08f, -3.6f};
    Match launchedMatch() {
        Match m = Match::fromRecord(*gi);
        m.nextTurn();
        m.puck(m.activePuckIndex() < 4 ? 5 : 1).setStatus(PuckStatus::InPlay);
        m.puck(m.activePuckIndex() < 4 ? 5 : 1).setLocation(BoardPoint{0.55f, 1.6f});
        m.puck(m.activePuckIndex() < 4 ? 5 : 1).setVelocity(BoardPoint{0.0f, 0.0f});
        EXPECT_FALSE(m.launch(start(m), kAimed));
        return m;
    }
    static BoardPoint start(const Match& m) {
        return BoardPoint{0.5f, static_cast<float>(m.boardHeight() - 0.4)};
    }
};

TEST_F(ExactThrowTest, EachFrameShowsTheTickDueAndTheWayToTheNext) {
    const Match launched = launchedMatch();
    Match byTicks = launched;
    const int ticks = byTicks.runToRest();
    byTicks.killFoulPucks();
    ExactThrow exact(launched);
    EXPECT_EQ(exact.ticks(), ticks);
    EXPECT_TRUE(exact.rest().sameAs(byTicks.restState()));

    // Frames at whole ticks and between them, some late by several ticks.
    Match live = launched;
    Match reference = launched;
    int referenceTicks = 0;
    for (double at : {0.0, 0.5, 1.0, 3.25, 3.75, 10.0, 10.9, 40.5, 41.0}) {
        exact.advance(live, at * rules::kAnimationTick, nullptr);
        const int whole = static_cast<int>(std::floor(at));
        while (referenceTicks < whole) {
            reference.tick(rules::kAnimationTick);
            ++referenceTicks;
        }
        ASSERT_EQ(exact.ticksPlayed(), whole);
        Match next = reference;
        next.tick(rules::kAnimationTick);
        const double between = at - whole;
        for (int i = 0; i < Match::kPucks; ++i) {
            const BoardPoint a = reference.puck(i).location();
            EXPECT_TRUE(sameBits(live.puck(i).location(), a)) << "puck " << i << " at " << at;
            const BoardPoint b = next.puck(i).location();
            const BoardPoint shown = exact.shownAt(i);
            if (reference.puck(i).status() == PuckStatus::InPlay && between > 0.0) {
                EXPECT_NEAR(shown.x, a.x + (b.x - a.x) * between, 1e-6) << i << " at " << at;
                EXPECT_NEAR(shown.y, a.y + (b.y - a.y) * between, 1e-6) << i << " at " << at;
            } else {
                EXPECT_TRUE(sameBits(shown, a)) << "puck " << i << " at " << at;
            }
        }
    }
    // A frame long after the throw plays it to the end, and no further.
    exact.advance(live, 1e9, nullptr);
    EXPECT_EQ(exact.ticksPlayed(), ticks);
    EXPECT_TRUE(live.isAnimationFinished());
    live.killFoulPucks();
    EXPECT_TRUE(live.restState().sameAs(exact.rest()));
}

// However a device's frames fall, a board on exact ticks ends every throw
// where Match::runToRest does, knows it from the launch, logs the throw as
// one in exact ticks, and the log replays to those rest states.
TEST_P(ExactThrowTest, TheBoardEndsWhereTheExactTicksDoWhateverItsFrames) {
    LaggingLoop lagging(loop, GetParam());
    struct Drop {  // the board goes before the loop it runs on, however the test ends
        std::unique_ptr<Board>& board;
        ~Drop() { board.reset(); }
    } drop{board};
    board = std::make_unique<Board>(*gi, lagging, views);
    board->setExactTicks(true);
    Watch watch;
    board->addObserver(&watch);
    // The second throw, harder on the same line, meets the first.
    for (const BoardPoint v : {BoardPoint{0.0f, -3.2f}, BoardPoint{0.01f, -3.7f}}) {
        const int before = watch.finished;
        board->dragPuck(start(board->match()));
        board->throwPuck(v);
        ASSERT_NE(board->exactThrow(), nullptr);
        Match byTicks = board->match();
        byTicks.runToRest();
        byTicks.killFoulPucks();
        ASSERT_TRUE(watch.predicted);
        EXPECT_TRUE(watch.predicted->sameAs(byTicks.restState()));
        runUntil([&] { return watch.finished == before + 1; });
        EXPECT_EQ(board->exactThrow(), nullptr);
        const ShotLog::Throw& logged = gi->shotLog().entries().back().shot;
        EXPECT_EQ(logged.launchClock, ShotLog::Throw::kExactTicks);
        EXPECT_TRUE(logged.rest.sameAs(byTicks.restState()));
    }
    EXPECT_GT(watch.contacts, 0) << "the second throw is to meet the first";

    Replay replay(*gi);
    Replay::Step step;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(replay.next(step));
        EXPECT_TRUE(step.isThrow && step.endedAsLogged) << "throw " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, ExactThrowTest,
                         ::testing::Values(std::vector<double>{0.0},
                                           std::vector<double>{0.0, 0.013, 0.004, 0.019},
                                           std::vector<double>{0.0, 0.0, 0.0, 0.071}));

}  // namespace
}  // namespace pucklane::test
