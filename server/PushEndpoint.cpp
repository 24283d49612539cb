#include "PushEndpoint.h"

#include <array>
#include <cstdint>

namespace pucklane::server {

namespace {

using V4 = boost::asio::ip::address_v4;
using V6 = boost::asio::ip::address_v6;

bool within(std::uint32_t a, std::uint32_t net, int bits) {
    const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
    return (a & mask) == net;
}

bool allowedV4(const V4& address, bool loopback) {
    const std::uint32_t a = address.to_uint();
    struct Range {
        std::uint32_t net;
        int bits;
    };
    static constexpr std::array<Range, 15> kRefused = {{
        {0x00000000, 8},   // "this network", the unspecified address
        {0x0a000000, 8},   // private
        {0x64400000, 10},  // shared (carrier NAT)
        {0xa9fe0000, 16},  // link-local
        {0xac100000, 12},  // private
        {0xc0000000, 24},  // protocol assignments
        {0xc0000200, 24},  // documentation
        {0xc0586300, 24},  // 6to4 relays
        {0xc0a80000, 16},  // private
        {0xc6120000, 15},  // benchmarking
        {0xc6336400, 24},  // documentation
        {0xcb007100, 24},  // documentation
        {0xe0000000, 4},   // multicast
        {0xf0000000, 4},   // reserved, and the broadcast address
        {0x7f000000, 8},   // loopback: last, as tests may allow it
    }};
    for (std::size_t i = 0; i < kRefused.size(); ++i) {
        if (!within(a, kRefused[i].net, kRefused[i].bits)) continue;
        return loopback && i + 1 == kRefused.size();
    }
    return true;
}

V4 v4At(const V6::bytes_type& b, std::size_t at) {
    return V4(V4::bytes_type{b[at], b[at + 1], b[at + 2], b[at + 3]});
}

bool allowedV6(const V6& address, bool loopback) {
    if (address.is_loopback()) return loopback;
    const V6::bytes_type b = address.to_bytes();
    bool zeros = true;  // the first 96 bits
    for (std::size_t i = 0; i < 12; ++i) zeros = zeros && b[i] == 0;
    // ::a.b.c.d (compatible, long deprecated) and :: itself.
    if (zeros) return false;
    if (address.is_v4_mapped()) return allowedV4(v4At(b, 12), loopback);
    // 64:ff9b::/96, NAT64 of an IPv4 address.
    if (b[0] == 0x00 && b[1] == 0x64 && b[2] == 0xff && b[3] == 0x9b) {
        bool rest = true;
        for (std::size_t i = 4; i < 12; ++i) rest = rest && b[i] == 0;
        return rest && allowedV4(v4At(b, 12), false);
    }
    // Global unicast is 2000::/3; everything else (link-local, unique-local,
    // site-local, multicast, reserved) is refused.
    if ((b[0] & 0xe0) != 0x20) return false;
    if (b[0] == 0x20 && b[1] == 0x01 && b[2] == 0x0d && b[3] == 0xb8)
        return false;  // documentation
    if (b[0] == 0x20 && b[1] == 0x01 && b[2] == 0x00 && b[3] == 0x00) return false;  // Teredo
    if (b[0] == 0x20 && b[1] == 0x02) return allowedV4(v4At(b, 2), false);           // 6to4
    return true;
}

bool hostCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.';
}

}  // namespace

bool PushEndpoint::allowed(const boost::asio::ip::address& address, bool loopback) {
    return address.is_v4() ? allowedV4(address.to_v4(), loopback)
                           : allowedV6(address.to_v6(), loopback);
}

std::optional<PushEndpoint> PushEndpoint::parse(std::string_view url) {
    const std::string_view scheme = "https://";
    if (url.size() > kMaxLength || url.substr(0, scheme.size()) != scheme) return std::nullopt;
    for (const char c : url) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7f || c == '#' || c == '\\') return std::nullopt;
    }
    const std::string_view rest = url.substr(scheme.size());
    const std::size_t slash = rest.find_first_of("/?");
    const std::string_view authority = rest.substr(0, slash);
    PushEndpoint e;
    e.target = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
    if (e.target[0] == '?') e.target.insert(0, "/");
    if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;
    std::string_view host = authority;
    std::string_view port;
    if (authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = authority.substr(1, close - 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            port = after.substr(1);
        }
        boost::system::error_code ec;
        const auto a = boost::asio::ip::make_address_v6(std::string(host), ec);
        if (ec || a.scope_id() != 0) return std::nullopt;
    } else {
        const std::size_t colon = authority.find(':');
        if (colon != std::string_view::npos) {
            host = authority.substr(0, colon);
            port = authority.substr(colon + 1);
        }
        if (host.empty() || host.size() > 253) return std::nullopt;
        for (const char c : host) {
            if (!hostCharacter(c)) return std::nullopt;
        }
    }
    if (host.empty()) return std::nullopt;
    if (!port.empty()) {
        if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos) {
            return std::nullopt;
        }
        const int n = std::stoi(std::string(port));
        if (n < 1 || n > 65535) return std::nullopt;
        e.port = std::to_string(n);
    } else {
        e.port = "443";
    }
    e.host = std::string(host);
    const std::string bracketed = authority.front() == '[' ? "[" + e.host + "]" : e.host;
    e.origin = "https://" + bracketed + (e.port == "443" ? "" : ":" + e.port);
    return e;
}

}  // namespace pucklane::server
