#pragma once

#include <cstdint>

namespace pucklane {

// The board's source of random draws: the additive-feedback generator that
// the GNU C library's srand/rand use by default, reproduced exactly, so that a
// seed plays the same match whatever C library the program is linked with.
// A plain value: no lock, no global state; copying it forks the sequence.
class RandomGenerator {
  public:
    static constexpr int kMax = 2147483647;  // the largest value next() yields

    explicit RandomGenerator(unsigned seed = 1) { reseed(seed); }

    // Starts the sequence of `seed` (0 gives the sequence of 1).
    void reseed(unsigned seed);

    // The next value, in [0, kMax].
    int next() {
        if (index_ == kDegree) {
            refill();
        }
        return static_cast<int>(state_[index_++] >> 1);
    }

    // Pairs of values, as two calls of next() give them, to `take(a, b)` until
    // it returns false. The position is kept in a register meanwhile, where
    // a loop of next() calls stores it and loads it again for every value.
    template <class Take>
    void drawPairs(Take take) {
        int index = index_;
        bool more = true;
        while (more) {
            if (index == kDegree) {
                refill();
                index = 0;
            }
            const int a = static_cast<int>(state_[index++] >> 1);
            if (index == kDegree) {
                refill();
                index = 0;
            }
            const int b = static_cast<int>(state_[index++] >> 1);
            more = take(a, b);
        }
        index_ = index;
    }

    // value / 2147483647.0 for a value of next(), by two products and a sum
    // instead of a division: the same double for every one of the 2^31
    // values (checked exhaustively), and cheaper.
    static double toUnit(int value) {
        const double r = static_cast<double>(value);
        return r * 0x1p-31 + r * (0x1p-62 * (1.0 + 0x1p-31));
    }

  private:
    static constexpr int kDegree = 31;  // words of state
    static constexpr int kLag = 3;      // r[i] = r[i - 31] + r[i - 3]

    void refill();

    // The last 31 terms of the sequence, oldest first once refilled; results
    // are read from it in order.
    std::uint32_t state_[kDegree] = {};
    int index_ = kDegree;
};

}  // namespace pucklane
