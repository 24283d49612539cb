#include "ProxyHeader.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace pucklane::server {

namespace {

constexpr char kSignature[12] = {'\r', '\n', '\r', '\n', '\0', '\r',
                                 '\n', 'Q',  'U',  'I',  'T',  '\n'};
constexpr unsigned kLocal = 0x0;
constexpr unsigned kProxy = 0x1;
constexpr unsigned kTcp4 = 0x11;
constexpr unsigned kTcp6 = 0x21;
constexpr std::size_t kTcp4Bytes = 12;  // two addresses of 4 bytes and two ports
constexpr std::size_t kTcp6Bytes = 36;  // of 16 bytes and two ports

ProxyHeader::Result invalid(std::string why) {
    ProxyHeader::Result r;
    r.state = ProxyHeader::State::Invalid;
    r.error = std::move(why);
    return r;
}

}  // namespace

ProxyHeader::Result ProxyHeader::parse(std::string_view bytes) {
    const std::size_t signatureSeen = std::min(bytes.size(), sizeof kSignature);
    if (std::memcmp(bytes.data(), kSignature, signatureSeen) != 0) {
        return invalid("no PROXY protocol v2 signature");
    }
    Result r;
    if (bytes.size() < kFixedBytes) return r;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned version = byte(12) >> 4;
    const unsigned command = byte(12) & 0x0f;
    const unsigned family = byte(13);
    const std::size_t length = (std::size_t{byte(14)} << 8) | byte(15);
    if (version != 2) return invalid("PROXY protocol version " + std::to_string(version));
    if (command != kLocal && command != kProxy) {
        return invalid("PROXY protocol command " + std::to_string(command));
    }
    if (length > kMaxBodyBytes) {
        return invalid("a PROXY header of " + std::to_string(length) + " bytes, over " +
                       std::to_string(kMaxBodyBytes));
    }
    r.needed = kFixedBytes + length;
    if (bytes.size() < r.needed) return r;
    if (command == kLocal) {
        r.state = State::Local;
        return r;
    }
    const char* body = bytes.data() + kFixedBytes;
    char text[INET6_ADDRSTRLEN] = {};
    if (family == kTcp4 && length >= kTcp4Bytes) {
        in_addr a{};
        std::memcpy(&a, body, sizeof a);
        inet_ntop(AF_INET, &a, text, sizeof text);
    } else if (family == kTcp6 && length >= kTcp6Bytes) {
        in6_addr a{};
        std::memcpy(&a, body, sizeof a);
        inet_ntop(AF_INET6, &a, text, sizeof text);
    } else if (family == kTcp4 || family == kTcp6) {
        return invalid("a PROXY header too short for its addresses");
    } else {
        return invalid("a PROXY header for family and transport " + std::to_string(family));
    }
    r.state = State::Proxied;
    r.address = text;
    return r;
}

}  // namespace pucklane::server
