// The server's token buckets: a burst, then the steady rate, per key, in a
// table that stays bounded.
#include <gtest/gtest.h>

#include <string>

#include "server/RateTable.h"

namespace pucklane::server {
namespace {

int allowed(RateTable& t, const std::string& key, double now, int tries) {
    int n = 0;
    for (int i = 0; i < tries; ++i) n += t.allow(key, now) ? 1 : 0;
    return n;
}

TEST(RateTable, ABurstThenTheRatePerKey) {
    RateTable t(20, 20);
    EXPECT_EQ(allowed(t, "a", 0.0, 30), 20);
    EXPECT_EQ(allowed(t, "b", 0.0, 30), 20);  // another key has its own
    EXPECT_FALSE(t.available("a", 0.0));
    EXPECT_EQ(allowed(t, "a", 0.5, 30), 10);   // half a second refills half
    EXPECT_EQ(allowed(t, "a", 10.0, 30), 20);  // never more than the burst
    EXPECT_EQ(allowed(t, "a", 9.0, 30), 0);    // a clock that went back gives nothing
}

TEST(RateTable, ASlowRateRefillsOverMinutes) {
    RateTable t(3, 3 / 60.0);
    EXPECT_EQ(allowed(t, "a", 0.0, 5), 3);
    EXPECT_EQ(allowed(t, "a", 19.0, 5), 0);
    EXPECT_EQ(allowed(t, "a", 21.0, 5), 1);
    EXPECT_TRUE(t.available("a", 61.0));
}

TEST(RateTable, NewKeysDoNotRefillADrainedOneWhileTheyRefill) {
    RateTable t(2, 1, 100);
    EXPECT_EQ(allowed(t, "drained", 0.0, 2), 2);
    // Keys that took nothing are full; dropping them forgets nothing.
    for (int i = 0; i < 1000; ++i) {
        EXPECT_TRUE(t.available("k" + std::to_string(i), 0.0));
        EXPECT_LE(t.size(), 100u);
    }
    EXPECT_FALSE(t.available("drained", 0.0));
}

}  // namespace
}  // namespace pucklane::server
