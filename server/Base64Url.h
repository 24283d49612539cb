#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pucklane::server {

// Base64 with the URL's alphabet and no padding (RFC 4648 section 5), as
// Web Push carries keys and JSON Web Tokens carry their parts.
class Base64Url {
  public:
    static std::string encode(std::string_view bytes);
    // Null for anything but the canonical unpadded form: a character outside
    // the alphabet, padding, a length no encoding has, or stray low bits.
    static std::optional<std::string> decode(std::string_view text);
};

}  // namespace pucklane::server
