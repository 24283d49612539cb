// The PROXY protocol v2 header as a trusted proxy sends it, and every way
// one can be wrong: each refused, none read past its bound.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/ProxyHeader.h"

namespace pucklane::server {
namespace {

const std::string kSignature("\r\n\r\n\0\r\nQUIT\n", 12);

// A header: signature, version and command byte, family byte, then the
// body, its length written as given (or the body's own when negative).
std::string header(unsigned versionCommand, unsigned family, const std::string& body,
                   long length = -1) {
    const std::size_t n = length < 0 ? body.size() : static_cast<std::size_t>(length);
    std::string h = kSignature;
    h += static_cast<char>(versionCommand);
    h += static_cast<char>(family);
    h += static_cast<char>((n >> 8) & 0xff);
    h += static_cast<char>(n & 0xff);
    return h + body;
}

std::string bytes(const std::vector<int>& v) {
    std::string s;
    for (int b : v) s += static_cast<char>(b);
    return s;
}

const std::string kTcp4 = bytes({127, 0, 0, 7, 127, 0, 0, 1, 0x1f, 0x90, 0x00, 0x50});
const std::string kTcp6 =
    bytes({0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1,  // source
           0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1,  // destination
           0x1f, 0x90, 0x00, 0x50});

TEST(ProxyHeader, ReadsOrRefusesEachHeader) {
    using S = ProxyHeader::State;
    struct Case {
        const char* name;
        std::string input;
        S state;
        std::string address;     // when Proxied
        std::size_t needed = 0;  // when Incomplete: the bytes it needs in all
    };
    const std::string tlv =
        bytes({0x03, 0x00, 0x04, 1, 2, 3, 4});  // an extension after the addresses
    const std::vector<Case> cases = {
        {"IPv4", header(0x21, 0x11, kTcp4), S::Proxied, "127.0.0.7"},
        {"IPv6", header(0x21, 0x21, kTcp6), S::Proxied, "2001:db8::1"},
        {"IPv4 with an extension", header(0x21, 0x11, kTcp4 + tlv), S::Proxied, "127.0.0.7"},
        {"LOCAL, no body", header(0x20, 0x00, ""), S::Local, ""},
        {"LOCAL with addresses", header(0x20, 0x11, kTcp4), S::Local, ""},
        {"nothing yet", "", S::Incomplete, "", 16},
        {"half the signature", kSignature.substr(0, 6), S::Incomplete, "", 16},
        {"the fixed part alone", header(0x21, 0x11, kTcp4).substr(0, 16), S::Incomplete, "", 28},
        {"addresses cut short", header(0x21, 0x21, kTcp6).substr(0, 40), S::Incomplete, "", 52},
        {"wrong signature", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", S::Invalid, ""},
        {"signature off by a byte",
         std::string("\r\n\r\n\0\r\nQUIZ\n", 12) + header(0x21, 0x11, kTcp4).substr(12), S::Invalid,
         ""},
        {"version 1's text", "PROXY TCP4 127.0.0.7 127.0.0.1 8080 80\r\n", S::Invalid, ""},
        {"version 1 in binary", header(0x11, 0x11, kTcp4), S::Invalid, ""},
        {"version 3", header(0x31, 0x11, kTcp4), S::Invalid, ""},
        {"command 2", header(0x22, 0x11, kTcp4), S::Invalid, ""},
        {"UDP over IPv4", header(0x21, 0x12, kTcp4), S::Invalid, ""},
        {"a UNIX socket", header(0x21, 0x31, std::string(216, '\0')), S::Invalid, ""},
        {"unspecified family", header(0x21, 0x00, ""), S::Invalid, ""},
        {"IPv4 too short", header(0x21, 0x11, kTcp4.substr(0, 8)), S::Invalid, ""},
        {"IPv6 too short", header(0x21, 0x21, kTcp4), S::Invalid, ""},
        {"a length past the bound", header(0x21, 0x11, kTcp4, 513), S::Invalid, ""},
        {"the largest length", header(0x21, 0x11, kTcp4, 0xffff), S::Invalid, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProxyHeader::Result r = ProxyHeader::parse(c.input);
        EXPECT_EQ(r.state, c.state);
        if (c.state == S::Proxied) {
            EXPECT_EQ(r.address, c.address);
        } else if (c.state == S::Incomplete) {
            EXPECT_EQ(r.needed, c.needed);
        } else if (c.state == S::Invalid) {
            EXPECT_FALSE(r.error.empty());
        }
    }
}

TEST(ProxyHeader, ABodyAtTheBoundIsReadAndWhatFollowsIsNotTouched) {
    // The extension fills the body to the bound exactly.
    std::string body = kTcp4 + bytes({0x04, 0x01, 0xf1});
    body += std::string(ProxyHeader::kMaxBodyBytes - body.size(), 'x');
    const std::string h = header(0x21, 0x11, body);
    const ProxyHeader::Result r = ProxyHeader::parse(h + "GET / HTTP/1.1\r\n");
    EXPECT_EQ(r.state, ProxyHeader::State::Proxied);
    EXPECT_EQ(r.needed, h.size());  // the request after it is the session's
    EXPECT_EQ(r.address, "127.0.0.7");
}

}  // namespace
}  // namespace pucklane::server
