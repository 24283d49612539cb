#include "RateTable.h"

#include <algorithm>

namespace pucklane::server {

RateTable::RateTable(double burst, double perSecond, std::size_t maxKeys)
    : burst_(burst), perSecond_(perSecond), maxKeys_(maxKeys) {}

RateTable::Bucket& RateTable::bucket(const std::string& key, double now) {
    auto it = buckets_.find(key);
    if (it == buckets_.end()) {
        if (buckets_.size() >= maxKeys_) {
            for (auto b = buckets_.begin(); b != buckets_.end();) {
                const double refilled = b->second.tokens + (now - b->second.at) * perSecond_;
                b = refilled >= burst_ ? buckets_.erase(b) : std::next(b);
            }
            // Scans stay rare: each leaves at least half the table free.
            if (buckets_.size() > maxKeys_ / 2) buckets_.clear();
        }
        it = buckets_.emplace(key, Bucket{burst_, now}).first;
    }
    Bucket& b = it->second;
    if (now > b.at) {
        b.tokens = std::min(burst_, b.tokens + (now - b.at) * perSecond_);
        b.at = now;
    }
    return b;
}

bool RateTable::allow(const std::string& key, double now) {
    Bucket& b = bucket(key, now);
    if (b.tokens < 1.0) return false;
    b.tokens -= 1.0;
    return true;
}

bool RateTable::available(const std::string& key, double now) {
    return bucket(key, now).tokens >= 1.0;
}

}  // namespace pucklane::server
