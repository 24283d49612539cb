#include <gtest/gtest.h>

#include <cmath>

#include "BoardTestAccess.h"
#include "EngineFixture.h"
#include "engine/Board.h"
#include "engine/ExactLog.h"

namespace pucklane {
namespace {

TEST(ExactLog, CorrectlyRounded) {
    // Correctly rounded values, worked out in 80-digit decimal arithmetic.
    // The first eight are inputs where glibc's log and the browser's C
    // library's give different last bits.
    const struct {
        double x, log;
    } cases[] = {
        {0x1.91d1defc48e68p-1, -0x1.f045ed2389dc4p-3},
        {0x1.36948d5ecdfccp-1, -0x1.ffe11e8a4affbp-2},
        {0x1.74a12744f24ebp-1, -0x1.455da13d3fbd7p-2},
        {0x1.c83330af76e85p-2, -0x1.9df907e7f1479p-1},
        {0x1.e388f1d019fa9p-1, -0x1.d4974b124c02cp-5},
        {0x1.d708663c36d3dp-1, -0x1.5597f5ae894ecp-4},
        {0x1.788bbc9ddb50dp-1, -0x1.3aa8decd0c707p-2},
        {0x1.a337ebc1f45bdp-1, -0x1.99763623e3891p-3},
        {0x1.0000000000000p-1, -0x1.62e42fefa39efp-1},
        {0x1.e000000000000p-1, -0x1.08598b59e3a07p-4},
        {0x1.fffffffffffffp-1, -0x1.0000000000000p-53},  // next to 1
        {0x1.ff7ced916872bp-1, -0x1.064670d979b73p-10},
        {0x1.999999999999ap-4, -0x1.26bb1bbb55515p+1},
        {0x1.56e1fc2f8f359p-997, -0x1.5963447f87fb5p+9},
        {0x0.0000000000001p-1022, -0x1.74385446d71c3p+9},  // the smallest subnormal
        {0x0.0000000000003p-1022, -0x1.73abb4f301b42p+9},
        {0x1.6a09e667f3bccp-1, -0x1.62e42fefa39f1p-2},  // either side of sqrt(1/2)
        {0x1.6a09e667f3bcdp-1, -0x1.62e42fefa39eep-2},
        {0x1.8000000000000p+0, 0x1.9f323ecbf984cp-2},
        {0x1.7e43c8800759cp+996, 0x1.5963447f87fb5p+9},
        {0x1.8000000000000p+1, 0x1.193ea7aad030bp+0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(exactLog(c.x), c.log) << std::hexfloat << c.x;
    }
    EXPECT_EQ(exactLog(1.0), 0.0);
    EXPECT_TRUE(std::isinf(exactLog(0.0)));
    EXPECT_TRUE(std::isnan(exactLog(-1.0)));
}

using NormalDraw = test::EngineFixture;

// Whatever the C library's log, a draw comes out as if made with the
// correctly rounded one.
TEST_F(NormalDraw, DrawsAsWithTheCorrectlyRoundedLog) {
    build();
    const struct {
        double muX, sigmaX, muY, sigmaY;
    } spreads[] = {{0, 0.1, 0, 0.05}, {0, 0.5, 0, 1.5}, {0.37, 0.012, -1.9, 0.7}};
    for (const auto& c : spreads) {
        board->random().reseed(99);
        RandomGenerator replay(99);
        for (int n = 0; n < 50000; ++n) {
            const BoardPoint p =
                BoardTestAccess::gaussianPointWithMuX(*board, c.muX, c.sigmaX, c.muY, c.sigmaY);
            double u = 0, v = 0, s = 0;
            do {
                u = 2.0 * (replay.next() / 2147483647.0) - 1.0;
                v = 2.0 * (replay.next() / 2147483647.0) - 1.0;
                s = u * u + v * v;
            } while (s >= 1.0);
            const double f = std::sqrt((exactLog(s) * -2.0) / s);
            ASSERT_EQ(p.x, static_cast<float>((f * u) * c.sigmaX + c.muX)) << n;
            ASSERT_EQ(p.y, static_cast<float>((f * v) * c.sigmaY + c.muY)) << n;
        }
    }
}

}  // namespace
}  // namespace pucklane
