#include <gtest/gtest.h>

#include <cmath>

#include "BoardTestAccess.h"
#include "EngineFixture.h"
#include "engine/Board.h"
#include "engine/PointMath.h"

namespace pucklane {
namespace {

TEST(PointMath, VectorOperations) {
    EXPECT_EQ(dotProductOfPoint({1, 2}, {3, 4}), 11.0);
    EXPECT_EQ(magnitudeOfPoint({3, 4}), 5.0);
    EXPECT_EQ(distanceFromPoint({1, 1}, {4, 5}), 5.0);
    EXPECT_EQ(normalizePoint({0, -2}), (BoardPoint{0, -1}));
    EXPECT_EQ(multiplyPoint({1.5f, -2}, 2.0), (BoardPoint{3, -4}));
    EXPECT_EQ(subtractFromPoint({5, 5}, {1, 2}), (BoardPoint{4, 3}));
    EXPECT_EQ(addToPoint({5, 5}, {1, 2}), (BoardPoint{6, 7}));
    EXPECT_EQ(pointFromSize({0.33f, -5.0f}), (BoardPoint{0.33f, -5.0f}));
}

TEST(PointMath, ZeroVectorHasNoDirection) {
    const BoardPoint n = normalizePoint({0, 0});
    EXPECT_EQ(n, (BoardPoint{0, 0}));
    EXPECT_FALSE(std::isnan(n.x) || std::isnan(n.y));
}

TEST(PointMath, SinglePrecisionProducts) {
    // 0.1f * 0.1f summed in single precision differs from the double result.
    const float a = 0.1f;
    const double expected = static_cast<double>(a * a + a * a);
    EXPECT_EQ(dotProductOfPoint({a, a}, {a, a}), expected);
    EXPECT_NE(dotProductOfPoint({a, a}, {a, a}),
              static_cast<double>(a) * a + static_cast<double>(a) * a);
}

TEST(PointMath, Interpolation) {
    struct Case {
        double t, min, max, expected;
    } cases[] = {
        {-0.5, 3.5, 6.0, 3.5}, {2.0, 3.5, 6.0, 6.0},  {0.5, 0.01, 1.99, 1.0},
        {1.0, 3.5, 6.0, 6.0},  {NAN, 0.51, 1.0, 1.0},  // a damaged record never yields NaN physics
    };
    for (const Case& c : cases) {
        EXPECT_EQ(interpolateWithParameter(c.t, c.min, c.max), c.expected) << c.t;
    }
}

// The draws come from a board's own generator.
class RandomDraws : public test::EngineFixture {
  protected:
    void SetUp() override {
        EngineFixture::SetUp();
        build();
    }
};

TEST_F(RandomDraws, NormalDrawWithZeroSpreadStillConsumesDraws) {
    // Seeds whose first pair of uniform draws lies inside the unit circle
    // and whose first three pairs lie outside it (the polar method draws
    // again until one falls inside).
    const struct {
        unsigned seed;
        int pairs;
    } cases[] = {{1u, 1}, {5u, 4}};
    for (const auto& [seed, expectedPairs] : cases) {
        board->random().reseed(seed);
        const BoardPoint p = BoardTestAccess::gaussianPointWithMuX(*board, 0.3, 0.0, -1.7, 0.0);
        EXPECT_EQ(p, (BoardPoint{0.3f, -1.7f}));
        const int next = board->random().next();

        // Replay the generator: the draw consumed whole pairs until one fell
        // inside the circle, and nothing more.
        RandomGenerator replay(seed);
        int pairs = 0;
        for (;;) {
            const double u = 2.0 * (replay.next() / 2147483647.0) - 1.0;
            const double v = 2.0 * (replay.next() / 2147483647.0) - 1.0;
            ++pairs;
            if (u * u + v * v < 1.0) break;
        }
        EXPECT_EQ(pairs, expectedPairs) << seed;
        EXPECT_EQ(replay.next(), next) << seed;
    }
}

TEST_F(RandomDraws, NormalDrawIsCentredAndSpread) {
    board->random().reseed(7);
    double sumX = 0, sumY = 0, sqX = 0;
    const int n = 4000;
    for (int i = 0; i < n; ++i) {
        const BoardPoint p = BoardTestAccess::gaussianPointWithMuX(*board, 1.0, 0.5, -2.0, 0.1);
        sumX += p.x;
        sumY += p.y;
        sqX += (p.x - 1.0) * (p.x - 1.0);
    }
    EXPECT_NEAR(sumX / n, 1.0, 0.05);
    EXPECT_NEAR(sumY / n, -2.0, 0.01);
    EXPECT_NEAR(std::sqrt(sqX / n), 0.5, 0.05);
}

}  // namespace
}  // namespace pucklane
