#pragma once

#include <boost/asio/ip/address.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace pucklane::server {

// Where a subscription's pushes go: an https:// URL taken apart, and the
// rule for which of its host's addresses the server may connect to.
struct PushEndpoint {
    std::string host;    // a name or an address, without brackets
    std::string port;    // "443" unless the URL says otherwise
    std::string target;  // the path and query, at least "/"
    std::string origin;  // "https://host[:port]", the VAPID token's audience

    static constexpr std::size_t kMaxLength = 1024;

    // Null unless `url` is an https:// URL with a host, no user part, no
    // fragment and nothing unprintable, of at most kMaxLength characters.
    static std::optional<PushEndpoint> parse(std::string_view url);
    // Whether the server may send to `address`: only a public unicast one,
    // never a loopback, private, link-local, unique-local, multicast,
    // unspecified, shared, documentation or reserved one (an IPv4 address
    // mapped into IPv6 or embedded in 6to4 or NAT64 judged as itself);
    // `loopback` lets loopback addresses through, for tests.
    static bool allowed(const boost::asio::ip::address& address, bool loopback);
};

}  // namespace pucklane::server
