// Web Push's pieces: RFC 8291's worked example encrypted byte for byte, a
// VAPID token that OpenSSL verifies with the public key the page is given,
// which addresses a push may go to, and which endpoints are taken.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <boost/json.hpp>
#include <string>

#include "server/Base64Url.h"
#include "server/EcKey.h"
#include "server/PushEncryption.h"
#include "server/PushEndpoint.h"
#include "server/Vapid.h"

namespace pucklane::server {
namespace {

std::string b64(const char* text) {
    const std::optional<std::string> bytes = Base64Url::decode(text);
    EXPECT_TRUE(bytes.has_value()) << text;
    return bytes.value_or("");
}

TEST(PushTest, EncryptsRfc8291AppendixAByteForByte) {
    const std::optional<EcKey> sender =
        EcKey::fromPrivate(b64("yfWPiYE-n46HLnH0KqZOF1fJJU3MYrct3AELtAQ-oRw"));
    ASSERT_TRUE(sender);
    EXPECT_EQ(
        Base64Url::encode(sender->publicPoint()),
        "BP4z9KsN6nGRTbVYI_c7VJSPQTBtkgcy27mlmlMoZIIgDll6e3vCYLocInmYWAmS6TlzAC8wEqKK6PBru3jl7A8");
    const PushEncryption::Fixed fixed{&*sender, b64("DGv6ra1nlYgDCS1FRnbzlw")};
    const std::string body =
        PushEncryption::encrypt("When I grow up, I want to be a watermelon",
                                b64("BCVxsr7N_eNgVRqvHtD0zTZsEc6-VV-JvLexhqUzORcxaOzi6-"
                                    "AYWXvTBHm4bjyPjs7Vd8pZGH6SRpkNtoIAiw4"),
                                b64("BTBZMqHH6r4Tts7J_aSIgg"), &fixed);
    EXPECT_EQ(
        Base64Url::encode(body),
        "DGv6ra1nlYgDCS1FRnbzlwAAEABBBP4z9KsN6nGRTbVYI_c7VJSPQTBtkgcy27mlmlMoZIIgDll6e3vCYLocIn"
        "mYWAmS6TlzAC8wEqKK6PBru3jl7A_yl95bQpu6cVPTpK4Mqgkf1CXztLVBSt2Ks3oZwbuwXPXLWyouBWLVWGNW"
        "QexSgSxsj_Qulcy4a-fN");
    // Without the seam every message gets its own key and salt.
    const std::string a =
        PushEncryption::encrypt("x",
                                b64("BCVxsr7N_eNgVRqvHtD0zTZsEc6-VV-JvLexhqUzORcxaOzi6-"
                                    "AYWXvTBHm4bjyPjs7Vd8pZGH6SRpkNtoIAiw4"),
                                b64("BTBZMqHH6r4Tts7J_aSIgg"));
    const std::string b =
        PushEncryption::encrypt("x",
                                b64("BCVxsr7N_eNgVRqvHtD0zTZsEc6-VV-JvLexhqUzORcxaOzi6-"
                                    "AYWXvTBHm4bjyPjs7Vd8pZGH6SRpkNtoIAiw4"),
                                b64("BTBZMqHH6r4Tts7J_aSIgg"));
    EXPECT_EQ(a.size(), 86u + 1 + 1 + 16);
    EXPECT_NE(a.substr(0, 16), b.substr(0, 16));
    EXPECT_NE(a.substr(21, 65), b.substr(21, 65));
}

TEST(PushTest, RefusesKeysThatAreNoSubscriptionsKeys) {
    std::string point = b64(
        "BCVxsr7N_eNgVRqvHtD0zTZsEc6-VV-JvLexhqUzORcxaOzi6-AYWXvTBHm4bjyPjs7Vd8pZGH6SRpkNtoIAiw4");
    const std::string auth = b64("BTBZMqHH6r4Tts7J_aSIgg");
    EXPECT_FALSE(PushEncryption::encrypt("x", point, auth.substr(1)).size());
    EXPECT_FALSE(PushEncryption::encrypt("x", point.substr(1), auth).size());
    EXPECT_FALSE(PushEncryption::encrypt(std::string(4000, 'x'), point, auth).size());
    point[64] ^= 1;  // off the curve
    EXPECT_FALSE(EcKey::fromPublic(point));
    EXPECT_FALSE(PushEncryption::encrypt("x", point, auth).size());
}

TEST(PushTest, VapidTokenVerifiesWithThePublicKey) {
    std::optional<EcKey> key = EcKey::generate();
    ASSERT_TRUE(key);
    // Kept as PEM and read back, as the database keeps it.
    std::optional<EcKey> kept = EcKey::fromPem(key->pem());
    ASSERT_TRUE(kept);
    const Vapid vapid(std::move(*kept), "mailto:ops@example.org");
    const std::int64_t now = 1800000000;
    const std::string header = vapid.authorization("https://push.example.net", now);
    const std::string prefix = "vapid t=";
    ASSERT_EQ(header.rfind(prefix, 0), 0u);
    const std::size_t comma = header.find(", k=");
    ASSERT_NE(comma, std::string::npos);
    const std::string token = header.substr(prefix.size(), comma - prefix.size());
    const std::string publicKey = header.substr(comma + 4);
    EXPECT_EQ(publicKey, vapid.publicKey());
    EXPECT_EQ(b64(publicKey.c_str()), key->publicPoint());

    const std::size_t dot1 = token.find('.');
    const std::size_t dot2 = token.rfind('.');
    ASSERT_NE(dot1, dot2);
    const auto header64 = Base64Url::decode(token.substr(0, dot1));
    const auto claims64 = Base64Url::decode(token.substr(dot1 + 1, dot2 - dot1 - 1));
    const auto sig = Base64Url::decode(token.substr(dot2 + 1));
    ASSERT_TRUE(header64 && claims64 && sig);
    const boost::json::value h = boost::json::parse(*header64);
    EXPECT_EQ(h.at("alg"), "ES256");
    EXPECT_EQ(h.at("typ"), "JWT");
    const boost::json::value c = boost::json::parse(*claims64);
    EXPECT_EQ(c.at("aud"), "https://push.example.net");
    EXPECT_EQ(c.at("sub"), "mailto:ops@example.org");
    const std::int64_t exp = c.at("exp").as_int64();
    EXPECT_GT(exp, now);
    EXPECT_LE(exp, now + 24 * 3600);

    // OpenSSL's own verify, on the public point alone.
    ASSERT_EQ(sig->size(), 64u);
    ECDSA_SIG* s = ECDSA_SIG_new();
    ECDSA_SIG_set0(
        s, BN_bin2bn(reinterpret_cast<const unsigned char*>(sig->data()), 32, nullptr),
        BN_bin2bn(reinterpret_cast<const unsigned char*>(sig->data()) + 32, 32, nullptr));
    unsigned char* der = nullptr;
    const int derLength = i2d_ECDSA_SIG(s, &der);
    ECDSA_SIG_free(s);
    const std::string point = b64(publicKey.c_str());
    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    OSSL_PARAM_BLD_push_utf8_string(bld, OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0);
    OSSL_PARAM_BLD_push_octet_string(bld, OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size());
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
    EVP_PKEY_CTX* pctx = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
    EVP_PKEY* pub = nullptr;
    ASSERT_EQ(EVP_PKEY_fromdata_init(pctx), 1);
    ASSERT_EQ(EVP_PKEY_fromdata(pctx, &pub, EVP_PKEY_PUBLIC_KEY, params), 1);
    const std::string signedPart = token.substr(0, dot2);
    auto verify = [&](const std::string& data) {
        EVP_MD_CTX* md = EVP_MD_CTX_new();
        EVP_DigestVerifyInit(md, nullptr, EVP_sha256(), nullptr, pub);
        const int ok =
            EVP_DigestVerify(md, der, static_cast<std::size_t>(derLength),
                             reinterpret_cast<const unsigned char*>(data.data()), data.size());
        EVP_MD_CTX_free(md);
        return ok;
    };
    EXPECT_EQ(verify(signedPart), 1);
    EXPECT_NE(verify(signedPart + "x"), 1);
    OPENSSL_free(der);
    EVP_PKEY_free(pub);
    EVP_PKEY_CTX_free(pctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(bld);
}

TEST(PushTest, SendsOnlyToPublicAddresses) {
    struct Case {
        const char* address;
        bool allowed;
        bool withLoopback;  // with the tests' flag
    };
    const Case cases[] = {
        {"93.184.216.34", true, true},
        {"8.8.8.8", true, true},
        {"127.0.0.1", false, true},
        {"127.255.0.9", false, true},
        {"0.0.0.0", false, false},
        {"10.1.2.3", false, false},
        {"172.16.0.1", false, false},
        {"172.31.255.255", false, false},
        {"172.32.0.1", true, true},
        {"192.168.1.1", false, false},
        {"169.254.169.254", false, false},
        {"100.64.0.1", false, false},
        {"192.0.2.1", false, false},
        {"224.0.0.1", false, false},
        {"255.255.255.255", false, false},
        {"2606:4700::1111", true, true},
        {"::", false, false},
        {"::1", false, true},
        {"::ffff:127.0.0.1", false, true},
        {"::ffff:10.0.0.1", false, false},
        {"::ffff:93.184.216.34", true, true},
        {"::10.0.0.1", false, false},
        {"fe80::1", false, false},
        {"fc00::1", false, false},
        {"fd12:3456::1", false, false},
        {"fec0::1", false, false},
        {"ff02::1", false, false},
        {"2001:db8::1", false, false},
        {"64:ff9b::a00:1", false, false},
        {"64:ff9b::5db8:d822", true, true},
        {"2002:a00:1::", false, false},
        {"2002:5db8:d822::", true, true},
    };
    for (const Case& c : cases) {
        const auto a = boost::asio::ip::make_address(c.address);
        EXPECT_EQ(PushEndpoint::allowed(a, false), c.allowed) << c.address;
        EXPECT_EQ(PushEndpoint::allowed(a, true), c.withLoopback) << c.address << " (tests)";
    }
}

TEST(PushTest, TakesEndpointsApart) {
    struct Case {
        const char* url;
        const char* host;  // null: refused
        const char* port;
        const char* target;
        const char* origin;
    };
    const Case cases[] = {
        {"https://push.example.net/send/abc?x=1", "push.example.net", "443", "/send/abc?x=1",
         "https://push.example.net"},
        {"https://push.example.net:8443/a", "push.example.net", "8443", "/a",
         "https://push.example.net:8443"},
        {"https://push.example.net:443", "push.example.net", "443", "/",
         "https://push.example.net"},
        {"https://[2606:4700::1]:9/p", "2606:4700::1", "9", "/p", "https://[2606:4700::1]:9"},
        {"https://127.0.0.1:4443/p", "127.0.0.1", "4443", "/p", "https://127.0.0.1:4443"},
        {"http://push.example.net/a", nullptr, "", "", ""},
        {"https://user@push.example.net/a", nullptr, "", "", ""},
        {"https:///a", nullptr, "", "", ""},
        {"https://push.example.net:0/a", nullptr, "", "", ""},
        {"https://push.example.net:70000/a", nullptr, "", "", ""},
        {"https://push.example.net/a#frag", nullptr, "", "", ""},
        {"https://push.example.net/a b", nullptr, "", "", ""},
        {"https://push.exa\rmple.net/", nullptr, "", "", ""},
        {"https://push_example.net/", nullptr, "", "", ""},
        {"https://[fe80::1%25eth0]/", nullptr, "", "", ""},
        {"https://[::1/", nullptr, "", "", ""},
    };
    for (const Case& c : cases) {
        const std::optional<PushEndpoint> e = PushEndpoint::parse(c.url);
        if (c.host == nullptr) {
            EXPECT_FALSE(e) << c.url;
            continue;
        }
        ASSERT_TRUE(e) << c.url;
        EXPECT_EQ(e->host, c.host) << c.url;
        EXPECT_EQ(e->port, c.port) << c.url;
        EXPECT_EQ(e->target, c.target) << c.url;
        EXPECT_EQ(e->origin, c.origin) << c.url;
    }
    EXPECT_FALSE(PushEndpoint::parse("https://a.example/" + std::string(1024, 'x')));
}

TEST(PushTest, Base64UrlIsStrict) {
    for (const char* text : {"", "Zg", "Zm8", "Zm9v", "-_-_"}) {
        const auto bytes = Base64Url::decode(text);
        ASSERT_TRUE(bytes) << text;
        EXPECT_EQ(Base64Url::encode(*bytes), text);
    }
    for (const char* text : {"Z", "Zg==", "Zh", "Zm+v", "Zm/v", "Zm9v\n"}) {
        EXPECT_FALSE(Base64Url::decode(text)) << text;
    }
}

}  // namespace
}  // namespace pucklane::server
