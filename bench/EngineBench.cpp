// Speed of the engine's hot paths and of a whole headless match.
//   playAI (seven other pucks in play), strong (0.99)   target < 0.7 ms
//   playAI (seven other pucks in play), weak (0.3)      target < 0.6 ms
//   evaluateThrow with a contact                       target < 0.5 us
//   animateStep, a tick with a contact among 8 pucks   target < 2 us (per step, in batches)
//   a match to 21 (runner, no trace)                   target < 75 ms
// "allocs" counters report heap allocations per call (target 0).

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "BenchFixture.h"
#include "engine/AimPrediction.h"
#include "engine/Board.h"
#include "engine/NullPresentation.h"
#include "engine/Playout.h"
#include "engine/Rules.h"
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

using bench::Fixture;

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
        sum += pucklane::Playout(f.board->match()).evaluateThrow(thr, PuckColor::Blue);
    }
    benchmark::DoNotOptimize(sum);
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocations.load() - before),
                                                  benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_EvaluateThrowWithContact)->Unit(benchmark::kNanosecond);

// Each timed batch steps many boards, every one a tick with a contact; the
// boards are set up again between batches, outside the time, which is then
// told per step (pausing the timer around each step would cost as much as
// the step).
void BM_AnimateStepWithContact(benchmark::State& state) {
    constexpr int kBatch = 64;
    std::vector<std::unique_ptr<Fixture>> boards;
    for (int i = 0; i < kBatch; ++i) {
        boards.push_back(std::make_unique<Fixture>());
    }
    long allocs = 0;
    long steps = 0;
    for (auto _ : state) {
        for (auto& f : boards) {
            f->sevenInPlay();
            // Launched from the start, then moved 0.04 short of touching the
            // puck at (0.5, 0.9), closing fast: the tick has a contact.
            const auto start = static_cast<float>(f->board->match().boardHeight() - 0.4);
            f->place(0, 0.5f, start, {0.0f, -3.0f});
            f->loop.clock = 0.0;
            f->board->startAnimating();
            f->place(0, 0.5f, 1.09f, {0.0f, -3.0f});
            f->loop.clock = 0.02;
        }
        const long before = allocations.load();
        const auto start = std::chrono::steady_clock::now();
        for (auto& f : boards) {
            f->board->animateStep();
        }
        const auto end = std::chrono::steady_clock::now();
        for (auto& f : boards) {
            if (!f->board->animatingPucks() || f->puck(3).getVelocity().y >= 0.0f) {
                state.SkipWithError("the step did not animate the contact");
            }
        }
        allocs += allocations.load() - before;
        steps += kBatch;
        state.SetIterationTime(std::chrono::duration<double>(end - start).count() / kBatch);
    }
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(allocs) / static_cast<double>(steps));
}
BENCHMARK(BM_AnimateStepWithContact)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The aim guide's prediction, worked out at most once a frame while a
// person drags: a hard throw into seven pucks (0), and the worst case, the
// lowest friction with the bumpers on, where the puck bounces about until
// the prediction's tick limit (1).
void BM_AimPrediction(benchmark::State& state) {
    Fixture f;
    f.sevenInPlay();
    Match match = f.board->match();
    BoardPoint v{0.0f, -3.5f};
    if (state.range(0) == 1) {
        MatchSettings s = match.settings();
        s.bumpers = true;
        s.friction = rules::kFrictionRange.min;
        match.setSettings(s);
        v = BoardPoint{1.3f, -4.0f};
    }
    int ticks = 0;
    for (auto _ : state) {
        const AimPrediction p = AimPrediction::of(match, BoardPoint{0.5f, 5.6f}, v);
        ticks = p.ticks;
        benchmark::DoNotOptimize(p.rest);
    }
    state.counters["ticks"] = ticks;
    state.SetLabel(state.range(0) == 1 ? "bumpers, lowest friction" : "into seven pucks");
}
BENCHMARK(BM_AimPrediction)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_AdvanceScoreCollide(benchmark::State& state) {
    Fixture f;
    f.sevenInPlay();
    f.place(0, 0.5f, 3.0f, {0.0f, -1.0f});
    const long before = allocations.load();
    for (auto _ : state) {
        f.board->advanceTime(0.001);
        benchmark::DoNotOptimize(f.board->match().anyCollisions());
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
