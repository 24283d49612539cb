#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pucklane {

// A whole file read at once through SDL (in the page, from its file system),
// for decoders that would otherwise read it in many small pieces. Empty when
// it is missing, empty, larger than `maxSize` or can't be read whole; SDL's
// error then says why.
std::vector<std::uint8_t> readFileBytes(const std::string& path, std::size_t maxSize);

}  // namespace pucklane
