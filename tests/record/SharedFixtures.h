#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

namespace pucklane {

// The platform's own keyed archive (not a game record) from ../shared/fixtures
// beside the repository; nullopt when a clone has no such folder beside it.
// Callers skip with GTEST_SKIP() then.
inline std::optional<std::vector<std::uint8_t>> platformArchiveFixture() {
    std::ifstream in(PUCKLANE_KEYED_ARCHIVE_FIXTURE, std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<std::uint8_t>{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
}

constexpr const char* kNoFixturesMessage =
    "../shared/fixtures is absent beside the repository; the platform's own archive is not read";

}  // namespace pucklane
