#pragma once

#include <array>
#include <cstdint>

namespace pucklane {

// One puck at rest: its place on the board and its status (0 waiting, 1 in
// play, 2 removed).
struct PuckRest {
    float x = 0.0f;
    float y = 0.0f;
    int status = 0;
    bool operator==(const PuckRest&) const = default;
};

// A throw's outcome at rest, as the match ends it, the shot log keeps it and
// the online protocol carries it: the eight pucks (0-3 Blue, 4-7 Red), the
// round's scores and the match's totals not counting the round. Plain
// numbers, so every layer may hold one.
struct RestState {
    static constexpr int kPucks = 8;
    std::array<PuckRest, kPucks> pucks{};
    int blueScore = 0;
    int redScore = 0;
    int blueTotal = 0;
    int redTotal = 0;
    // Equal as values (a float's -0 equals its 0).
    bool operator==(const RestState&) const = default;
    // Bit for bit, so that -0.0 and 0.0 differ.
    bool sameAs(const RestState& other) const;
    // A 64-bit FNV-1a hash of the bits, for comparing two devices' states.
    std::uint64_t digest() const;
};

}  // namespace pucklane
