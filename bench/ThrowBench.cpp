// The server's CPU per online throw: the launch checked and worked out on
// the room's engine (exact ticks to rest, fouls, round close), its events
// written and the state after it, as the referee does for every launch.
// The worst settings: the slickest, longest board with bumpers on.
//   the computer's throws over a match               (the usual case)
//   the fastest launch the server takes, into a bumper (the worst case)
// Each figure is per throw; the ticks it ran are the counter.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "net/OnlineMatch.h"
#include "net/Protocol.h"
#include "tools/SeatEngine.h"

namespace pucklane {
namespace {

net::RoomSettings worstSettings() {
    net::RoomSettings s;
    s.friction = 0.0;
    s.bumpers = true;
    s.boardLength = 1.0;
    s.target = 21;
    return s;
}

// What the referee does with a launch once its message is read.
std::size_t refereeThrow(net::OnlineMatch& match, int puck, BoardPoint from, BoardPoint velocity,
                         int& ticks) {
    net::OnlineMatch::Throw shot;
    if (!match.throwPuck(puck, from, velocity, &shot).empty()) return 0;
    ticks += shot.ticks;
    std::size_t bytes = net::stateText(match).size();
    for (const net::Event& e : net::throwEvents(shot)) bytes += net::eventBody(e).size();
    return bytes;
}

struct Launch {
    int puck;
    BoardPoint from, velocity;
    net::OnlineMatch before;
};

// A match's throws by the computer (Blue at 0.5, Red the champion), each
// with the match it was thrown on.
const std::vector<Launch>& computerThrows() {
    static const std::vector<Launch> throws = [] {
        std::vector<Launch> out;
        net::OnlineMatch match(worstSettings());
        const SeatEngine blue(SeatEngine::Bot::Computer, 0.5);
        const SeatEngine red(SeatEngine::Bot::Champion, 0.5);
        for (unsigned n = 0; n < 64 && match.phase() == net::OnlineMatch::Phase::Launch; ++n) {
            const SeatEngine& e = match.side() == PuckColor::Blue ? blue : red;
            const SeatEngine::Throw t = e.play(match, n);
            if (!t.ok) break;
            out.push_back({match.puck(), t.from, t.velocity, match});
            if (!match.throwPuck(match.puck(), t.from, t.velocity, nullptr).empty()) break;
        }
        return out;
    }();
    return throws;
}

void BM_ComputerThrow(benchmark::State& state) {
    const std::vector<Launch>& throws = computerThrows();
    std::size_t i = 0;
    int ticks = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const Launch& l = throws[i++ % throws.size()];
        net::OnlineMatch m = l.before;
        bytes += refereeThrow(m, l.puck, l.from, l.velocity, ticks);
        benchmark::DoNotOptimize(m);
    }
    state.counters["ticks"] =
        benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kAvgIterations);
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_ComputerThrow);

void BM_FastestThrow(benchmark::State& state) {
    const net::OnlineMatch fresh(worstSettings());
    const BoardPoint from{0.5f, static_cast<float>(fresh.boardHeight() - 0.4)};
    // The fastest the server takes, aimed at the side: bounces all the way.
    float speed = 20.0f;
    for (bool taken = false; !taken && speed > 0.01f;) {
        net::OnlineMatch m = fresh;
        taken = m.throwPuck(0, from, BoardPoint{speed * 0.3f, -speed * 0.95f}, nullptr).empty();
        if (!taken) speed *= 0.99f;
    }
    const BoardPoint velocity{speed * 0.3f, -speed * 0.95f};
    int ticks = 0;
    for (auto _ : state) {
        net::OnlineMatch m = fresh;
        benchmark::DoNotOptimize(refereeThrow(m, 0, from, velocity, ticks));
    }
    state.counters["ticks"] =
        benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kAvgIterations);
    state.counters["speed"] = speed;
}
BENCHMARK(BM_FastestThrow);

}  // namespace
}  // namespace pucklane

BENCHMARK_MAIN();
