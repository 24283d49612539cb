#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>

namespace pucklane::server {

// A token bucket per key (an address, a seat): up to `burst` at once, refilled
// at `perSecond`. Times are seconds on any steady clock, passed in, so a test
// can drive it. The table is bounded: at `maxKeys` it drops the buckets
// that are full again (they hold nothing a fresh one wouldn't), and if that
// leaves it over half full, all of them.
class RateTable {
  public:
    RateTable(double burst, double perSecond, std::size_t maxKeys = 100000);

    // Takes one token; false (and none taken) when the bucket is empty.
    bool allow(const std::string& key, double now);
    // Whether a token is there, without taking it.
    bool available(const std::string& key, double now);
    std::size_t size() const { return buckets_.size(); }

  private:
    struct Bucket {
        double tokens = 0;
        double at = 0;
    };
    Bucket& bucket(const std::string& key, double now);

    double burst_;
    double perSecond_;
    std::size_t maxKeys_;
    std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace pucklane::server
