#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pucklane::server {

// The PROXY protocol's version 2 header that a trusted proxy puts before a
// connection's first byte: the binary signature, version 2, the command
// (LOCAL: the proxy's own connection, such as a health check; PROXY: a
// client's, with its address) and the addresses. Read strictly: anything
// but TCP over IPv4 or IPv6 for a PROXY command is refused, and so is a
// header longer than the bound.
class ProxyHeader {
  public:
    static constexpr std::size_t kFixedBytes =
        16;  // signature, version and command, family, length
    static constexpr std::size_t kMaxBodyBytes = 512;  // the addresses and any extensions

    enum class State {
        Incomplete,  // `needed` bytes in all before it can be read
        Invalid,     // `error` says why
        Local,       // the proxy's own connection: its address stands
        Proxied,     // a client's, from `address`
    };
    struct Result {
        State state = State::Incomplete;
        std::size_t needed = kFixedBytes;
        std::string address;
        std::string error;
    };

    // Reads the header from the start of `bytes`: what arrived so far, or
    // the whole of it.
    static Result parse(std::string_view bytes);
};

}  // namespace pucklane::server
