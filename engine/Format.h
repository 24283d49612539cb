#pragma once

#include <cstdio>
#include <string>

namespace pucklane {

// printf-style text of a short message with whole numbers in it.
template <typename... Ints>
std::string format(const char* fmt, Ints... values) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, values...);
    return buf;
}

}  // namespace pucklane
