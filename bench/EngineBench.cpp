// Speed of the engine's hot paths and of a whole headless match.
//   playAI (seven other pucks in play), strong (0.99)   target < 0.7 ms
//   playAI (seven other pucks in play), weak (0.3)      target < 0.6 ms
//   evaluateThrow with a contact                       target < 0.5 us
//   animateStep, a tick with a contact among 8 pucks   target < 2 us
//   a match to 21 (runner, no trace)                   target < 75 ms
// "allocs" counters report heap allocations per call (target 0).

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>

#include "engine/Board.h"
#include "engine/NullPresentation.h"
#include "record/GameInfo.h"
#include "tools/SimRunner.h"

namespace {
std::atomic<long> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace pucklane {
namespace {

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

void BM_PlayAI(benchmark::State& state) {
    Fixture f(state.range(0) == 1 ? 0.99 : 0.3);
    f.sevenInPlay();
    f.board->random().reseed(1);
    for (auto _ : state) {
        f.board->playAI();
    }
    state.SetLabel(state.range(0) == 1 ? "strong" : "weak");
}
BENCHMARK(BM_PlayAI)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_EvaluateThrowWithContact(benchmark::State& state) {
    Fixture f;
    f.sevenInPlay();
    // Straight at the puck at (0.5, 0.9), hard enough to reach it.
    const BoardRect thr{{0.5f, 5.6f}, {0.0f, -3.5f}};
    const long before = allocations.load();
    double sum = 0;
    for (auto _ : state) {
        sum += f.board->evaluateThrow(thr, PuckColor::Blue);
    }
    benchmark::DoNotOptimize(sum);
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocations.load() - before),
                                                  benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_EvaluateThrowWithContact)->Unit(benchmark::kNanosecond);

void BM_AnimateStepWithContact(benchmark::State& state) {
    Fixture f;
    long allocs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.sevenInPlay();
        // The thrown puck 0.05 short of the puck at (0.5, 0.9), closing fast.
        f.place(0, 0.5f, 1.09f, {0.0f, -3.0f});
        f.loop.clock = 0.0;
        f.board->startAnimating();
        f.place(0, 0.5f, 1.09f, {0.0f, -3.0f});
        f.loop.clock = 0.02;
        const long before = allocations.load();
        state.ResumeTiming();
        f.board->animateStep();
        state.PauseTiming();
        allocs += allocations.load() - before;
        state.ResumeTiming();
    }
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(allocs), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_AnimateStepWithContact)->Unit(benchmark::kMicrosecond);

void BM_AdvanceScoreCollide(benchmark::State& state) {
    Fixture f;
    f.sevenInPlay();
    f.place(0, 0.5f, 3.0f, {0.0f, -1.0f});
    const long before = allocations.load();
    for (auto _ : state) {
        f.board->advanceTime(0.001);
        benchmark::DoNotOptimize(f.board->anyCollisions());
        f.board->updateScores();
    }
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocations.load() - before),
                                                  benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_AdvanceScoreCollide)->Unit(benchmark::kNanosecond);

void BM_HeadlessMatch(benchmark::State& state) {
    unsigned seed = 1;
    for (auto _ : state) {
        SimRunner::Options options;
        options.seed = seed++;
        options.diagnostics = nullptr;
        options.setSetting("gamePoints", 21);
        benchmark::DoNotOptimize(SimRunner(options).run());
    }
}
BENCHMARK(BM_HeadlessMatch)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace pucklane

BENCHMARK_MAIN();
