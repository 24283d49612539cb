// The computer's turn as a whole process, for timing one build against
// another from outside, side by side: TURNS turns of playAI, strong and
// weak in turn, on seven pucks in play. It prints a checksum of the chosen
// throws, which two builds of the same engine must agree on.
//   playai_bench [TURNS]   (default 2000)

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "BenchFixture.h"

int main(int argc, char** argv) {
    const long turns = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 2000;
    if (turns < 1) {
        std::fprintf(stderr, "usage: playai_bench [TURNS]\n");
        return 2;
    }
    pucklane::bench::Fixture strong(0.99);
    pucklane::bench::Fixture weak(0.3);
    std::uint64_t sum = 1469598103934665603ull;  // FNV-1a over the throws' bits
    for (pucklane::bench::Fixture* f : {&strong, &weak}) {
        f->sevenInPlay();
        f->board->random().reseed(1);
    }
    for (long t = 0; t < turns; ++t) {
        pucklane::bench::Fixture& f = t % 2 == 0 ? strong : weak;
        f.board->playAI();
        const pucklane::BoardPoint at = f.puck(0).getLocation();
        const pucklane::BoardPoint v = f.puck(0).getVelocity();
        for (float x : {at.x, at.y, v.x, v.y}) {
            std::uint32_t bits = 0;
            std::memcpy(&bits, &x, sizeof bits);
            sum = (sum ^ bits) * 1099511628211ull;
        }
    }
    std::printf("%ld turns, throws %016llx\n", turns, static_cast<unsigned long long>(sum));
    return 0;
}
