#include "record/RestState.h"

#include <cstring>

namespace pucklane {

namespace {

std::uint32_t bitsOf(float f) {
    std::uint32_t b = 0;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

void mix(std::uint64_t& h, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        h ^= (v >> (8 * i)) & 0xFFu;
        h *= 0x100000001b3ull;
    }
}

}  // namespace

bool RestState::sameAs(const RestState& other) const {
    for (std::size_t i = 0; i < pucks.size(); ++i) {
        const PuckRest& a = pucks[i];
        const PuckRest& b = other.pucks[i];
        if (bitsOf(a.x) != bitsOf(b.x) || bitsOf(a.y) != bitsOf(b.y) || a.status != b.status) {
            return false;
        }
    }
    return blueScore == other.blueScore && redScore == other.redScore &&
           blueTotal == other.blueTotal && redTotal == other.redTotal;
}

std::uint64_t RestState::digest() const {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const PuckRest& p : pucks) {
        mix(h, bitsOf(p.x));
        mix(h, bitsOf(p.y));
        mix(h, static_cast<std::uint32_t>(p.status));
    }
    for (const int v : {blueScore, redScore, blueTotal, redTotal}) {
        mix(h, static_cast<std::uint32_t>(v));
    }
    return h;
}

}  // namespace pucklane
