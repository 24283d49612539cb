#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "engine/RandomGenerator.h"

namespace pucklane {
namespace {

constexpr int kCount = 10000;

// The GNU C library's rand() after srand(seed), recorded once on glibc so the
// generator is checked the same way where the host's C library differs:
// the first four and the last two of the first 10,000 results, and an FNV-1a
// hash over all of them (each result's four bytes, least significant first).
struct Recorded {
    unsigned seed;
    int first[4];
    int last[2];
    std::uint64_t hash;
};
constexpr Recorded kRecorded[] = {
    {0u,
     {1804289383, 846930886, 1681692777, 1714636915},
     {801459307, 1908609430},
     0xd461026cc69b1cdfull},
    {1u,
     {1804289383, 846930886, 1681692777, 1714636915},
     {801459307, 1908609430},
     0xd461026cc69b1cdfull},
    {2u,
     {1505335290, 1738766719, 190686788, 260874575},
     {2048284477, 404926418},
     0x144b3818cf484435ull},
    {7u,
     {1045618677, 1863967299, 1272579899, 461085871},
     {674483556, 287199247},
     0x4b1325d0f051107full},
    {12345u,
     {383100999, 858300821, 357768173, 455528251},
     {1630330577, 468472226},
     0x9cd6ffc8f62688e3ull},
    {2147483647u,
     {1065668062, 2142264300, 1066566375, 1064012770},
     {1181909675, 1070115311},
     0x0660b1ccf053d17eull},
    {4294967295u,
     {254925627, 1205188300, 366127624, 1401405153},
     {193520911, 1100600380},
     0x63f0042139e4bf30ull},
    {2147483648u,
     {1336741213, 1210407648, 1447044896, 337392383},
     {1159094884, 30485069},
     0xfe4e1f43c7b8f4f3ull},
    {31337u,
     {53418360, 66988840, 1189565692, 1513560112},
     {1011572114, 1082886385},
     0xa35a5053cdddfeccull},
    {987654321u,
     {1416164628, 2043602992, 1053779572, 415828011},
     {2137046577, 1129906212},
     0xf0f8c4c4ead96ddaull},
    {2718281828u,
     {495224980, 1129752604, 1020595077, 1832010852},
     {458821360, 622676177},
     0x8564f6aa66a53afeull},
};

TEST(RandomGenerator, MatchesTheRecordedSequences) {
    for (const Recorded& r : kRecorded) {
        RandomGenerator g(r.seed);
        std::uint64_t hash = 1469598103934665603ull;
        int values[kCount];
        for (int& v : values) {
            v = g.next();
            for (int b = 0; b < 4; ++b) {
                hash ^= (static_cast<std::uint32_t>(v) >> (8 * b)) & 0xffu;
                hash *= 1099511628211ull;
            }
        }
        for (int k = 0; k < 4; ++k) EXPECT_EQ(values[k], r.first[k]) << r.seed << " #" << k;
        EXPECT_EQ(values[kCount - 2], r.last[0]) << r.seed;
        EXPECT_EQ(values[kCount - 1], r.last[1]) << r.seed;
        EXPECT_EQ(hash, r.hash) << r.seed;
    }
}

#ifdef __GLIBC__
TEST(RandomGenerator, MatchesTheHostCLibrary) {
    for (const Recorded& r : kRecorded) {
        std::srand(r.seed);
        RandomGenerator g(r.seed);
        for (int k = 0; k < kCount; ++k) {
            ASSERT_EQ(g.next(), std::rand()) << "seed " << r.seed << " result " << k;
        }
    }
}
#endif

TEST(RandomGenerator, ReseedRestartsAndCopiesFork) {
    RandomGenerator g(12345);
    for (int k = 0; k < 100; ++k) g.next();  // part-way through a refill
    RandomGenerator copy = g;
    const int a = g.next();
    EXPECT_EQ(copy.next(), a);
    g.reseed(12345);
    EXPECT_EQ(g.next(), 383100999);
}

// From every position within a refill, pairs taken in bulk are the values
// next() gives, and the generator goes on from where next() would.
TEST(RandomGenerator, PairsInBulkAreThoseDrawnInTurn) {
    for (int offset = 0; offset < 62; ++offset) {
        for (int pairs : {1, 15, 16, 40}) {
            RandomGenerator bulk(77);
            for (int k = 0; k < offset; ++k) bulk.next();
            RandomGenerator inTurn = bulk;
            int taken = 0;
            bulk.drawPairs([&](int a, int b) {
                EXPECT_EQ(a, inTurn.next()) << offset << " " << taken;
                EXPECT_EQ(b, inTurn.next()) << offset << " " << taken;
                return ++taken < pairs;
            });
            EXPECT_EQ(taken, pairs);
            EXPECT_EQ(bulk.next(), inTurn.next()) << offset << " " << pairs;
        }
    }
}

TEST(RandomGenerator, ToUnitIsTheDivision) {
    // Every value was checked once; a test run checks a spread of them.
    for (long long v = 0; v <= RandomGenerator::kMax; v += 1009) {
        const int value = static_cast<int>(v);
        ASSERT_EQ(RandomGenerator::toUnit(value), static_cast<double>(value) / 2147483647.0) << v;
    }
    for (int value : {1, 2, RandomGenerator::kMax - 1, RandomGenerator::kMax}) {
        EXPECT_EQ(RandomGenerator::toUnit(value), static_cast<double>(value) / 2147483647.0);
    }
    EXPECT_EQ(RandomGenerator::toUnit(RandomGenerator::kMax), 1.0);
}

}  // namespace
}  // namespace pucklane
