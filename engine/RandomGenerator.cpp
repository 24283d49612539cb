#include "RandomGenerator.h"

namespace pucklane {

void RandomGenerator::reseed(unsigned seed) {
    if (seed == 0) {
        seed = 1;
    }
    // r[0] = seed, r[i] = 16807 r[i-1] mod (2^31 - 1) for i < 31, computed on
    // the seed taken as a signed 32-bit word, without overflow (Schrage).
    std::uint32_t r[kDegree];
    std::int32_t word = static_cast<std::int32_t>(seed);
    r[0] = seed;
    for (int i = 1; i < kDegree; ++i) {
        const std::int32_t hi = word / 127773;
        const std::int32_t lo = word % 127773;
        word = 16807 * lo - 2836 * hi;
        if (word < 0) {
            word += 2147483647;
        }
        r[i] = static_cast<std::uint32_t>(word);
    }
    // The sequence continues with r[31..33] = r[0..2]; keep r[3..33], the 31
    // terms the next ones are summed from.
    for (int k = 0; k < kDegree; ++k) {
        state_[k] = r[(k + kLag) % kDegree];
    }
    index_ = kDegree;
    // The first 310 results are discarded: ten whole refills.
    for (int n = 0; n < 10; ++n) {
        refill();
    }
    index_ = kDegree;
}

void RandomGenerator::refill() {
    // In place: state_[k - 3] already holds the new term for k >= 3, while
    // state_[k + 28] still holds the old one for k < 3, as the lag requires.
    // The three interleaved chains run in registers.
    std::uint32_t a = state_[0] += state_[kDegree - 3];
    std::uint32_t b = state_[1] += state_[kDegree - 2];
    std::uint32_t c = state_[2] += state_[kDegree - 1];
    for (int k = kLag; k + 2 < kDegree; k += kLag) {
        a = state_[k] += a;
        b = state_[k + 1] += b;
        c = state_[k + 2] += c;
    }
    state_[kDegree - 1] += a;  // k = 30, three after k = 27
    index_ = 0;
}

}  // namespace pucklane
