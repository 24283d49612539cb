#include "EcKey.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>

#include <vector>

namespace pucklane::server {

namespace {

constexpr std::size_t kPointBytes = 65;
constexpr std::size_t kScalarBytes = 32;

template <class T, void (*F)(T*)>
struct Deleter {
    void operator()(T* p) const { F(p); }
};
using Group = std::unique_ptr<EC_GROUP, Deleter<EC_GROUP, EC_GROUP_free>>;
using Point = std::unique_ptr<EC_POINT, Deleter<EC_POINT, EC_POINT_free>>;
using Number = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;
using Builder = std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>>;
using Params = std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM, OSSL_PARAM_free>>;
using Context = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using Digest = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using Signature = std::unique_ptr<ECDSA_SIG, Deleter<ECDSA_SIG, ECDSA_SIG_free>>;

Group curve() {
    return Group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1));
}

// A key from its parts: the point always, the scalar for a private key.
EVP_PKEY* build(const std::string& point, const BIGNUM* scalar) {
    Builder b(OSSL_PARAM_BLD_new());
    if (!b ||
        !OSSL_PARAM_BLD_push_utf8_string(b.get(), OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0) ||
        !OSSL_PARAM_BLD_push_octet_string(b.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(),
                                          point.size()) ||
        (scalar != nullptr && !OSSL_PARAM_BLD_push_BN(b.get(), OSSL_PKEY_PARAM_PRIV_KEY, scalar))) {
        return nullptr;
    }
    Params params(OSSL_PARAM_BLD_to_param(b.get()));
    Context ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    EVP_PKEY* key = nullptr;
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) <= 0 ||
        EVP_PKEY_fromdata(ctx.get(), &key,
                          scalar != nullptr ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY,
                          params.get()) <= 0) {
        return nullptr;
    }
    return key;
}

bool isP256(EVP_PKEY* key) {
    char name[32] = {};
    std::size_t n = 0;
    return EVP_PKEY_is_a(key, "EC") &&
           EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, name, sizeof name, &n) ==
               1 &&
           std::string(name, n) == "prime256v1";
}

}  // namespace

void EcKey::Free::operator()(EVP_PKEY* k) const {
    EVP_PKEY_free(k);
}

EcKey::~EcKey() = default;

std::optional<EcKey> EcKey::generate() {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    if (key == nullptr) return std::nullopt;
    return EcKey(key);
}

std::optional<EcKey> EcKey::fromPrivate(std::string_view scalar) {
    if (scalar.size() != kScalarBytes) return std::nullopt;
    Group group = curve();
    Number d(BN_bin2bn(reinterpret_cast<const unsigned char*>(scalar.data()),
                       static_cast<int>(scalar.size()), nullptr));
    if (!group || !d || BN_is_zero(d.get()) ||
        BN_cmp(d.get(), EC_GROUP_get0_order(group.get())) >= 0) {
        return std::nullopt;
    }
    Point q(EC_POINT_new(group.get()));
    std::string point(kPointBytes, '\0');
    if (!q || !EC_POINT_mul(group.get(), q.get(), d.get(), nullptr, nullptr, nullptr) ||
        EC_POINT_point2oct(group.get(), q.get(), POINT_CONVERSION_UNCOMPRESSED,
                           reinterpret_cast<unsigned char*>(point.data()), point.size(),
                           nullptr) != kPointBytes) {
        return std::nullopt;
    }
    EVP_PKEY* key = build(point, d.get());
    if (key == nullptr) return std::nullopt;
    return EcKey(key);
}

std::optional<EcKey> EcKey::fromPublic(std::string_view point) {
    if (point.size() != kPointBytes || point[0] != 0x04) return std::nullopt;
    Group group = curve();
    Point q(group ? EC_POINT_new(group.get()) : nullptr);
    // oct2point refuses a point off the curve.
    if (!q || EC_POINT_oct2point(group.get(), q.get(),
                                 reinterpret_cast<const unsigned char*>(point.data()), point.size(),
                                 nullptr) != 1) {
        return std::nullopt;
    }
    EVP_PKEY* key = build(std::string(point), nullptr);
    if (key == nullptr) return std::nullopt;
    return EcKey(key);
}

std::optional<EcKey> EcKey::fromPem(const std::string& pem) {
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr;
    if (key == nullptr) return std::nullopt;
    EcKey k(key);
    if (!isP256(key)) return std::nullopt;
    return k;
}

std::string EcKey::pem() const {
    Bio bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PKCS8PrivateKey(bio.get(), key_.get(), nullptr, nullptr, 0, nullptr,
                                              nullptr) != 1) {
        return {};
    }
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio.get(), &data);
    return n > 0 ? std::string(data, static_cast<std::size_t>(n)) : std::string();
}

std::string EcKey::publicPoint() const {
    std::string point(kPointBytes, '\0');
    std::size_t n = 0;
    if (EVP_PKEY_get_octet_string_param(key_.get(), OSSL_PKEY_PARAM_PUB_KEY,
                                        reinterpret_cast<unsigned char*>(point.data()),
                                        point.size(), &n) != 1 ||
        n != kPointBytes) {
        return {};
    }
    return point;
}

std::string EcKey::agree(const EcKey& peer) const {
    Context ctx(EVP_PKEY_CTX_new(key_.get(), nullptr));
    std::size_t n = 0;
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) <= 0 ||
        EVP_PKEY_derive_set_peer(ctx.get(), peer.key_.get()) <= 0 ||
        EVP_PKEY_derive(ctx.get(), nullptr, &n) <= 0) {
        return {};
    }
    std::string secret(n, '\0');
    if (EVP_PKEY_derive(ctx.get(), reinterpret_cast<unsigned char*>(secret.data()), &n) <= 0) {
        return {};
    }
    secret.resize(n);
    return secret;
}

std::string EcKey::sign(std::string_view data) const {
    Digest md(EVP_MD_CTX_new());
    std::size_t n = 0;
    if (!md || EVP_DigestSignInit(md.get(), nullptr, EVP_sha256(), nullptr, key_.get()) != 1 ||
        EVP_DigestSign(md.get(), nullptr, &n, reinterpret_cast<const unsigned char*>(data.data()),
                       data.size()) != 1) {
        return {};
    }
    std::vector<unsigned char> der(n);
    if (EVP_DigestSign(md.get(), der.data(), &n,
                       reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1) {
        return {};
    }
    const unsigned char* p = der.data();
    Signature sig(d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(n)));
    if (!sig) return {};
    std::string out(2 * kScalarBytes, '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(out.data());
    if (BN_bn2binpad(ECDSA_SIG_get0_r(sig.get()), bytes, kScalarBytes) != kScalarBytes ||
        BN_bn2binpad(ECDSA_SIG_get0_s(sig.get()), bytes + kScalarBytes, kScalarBytes) !=
            kScalarBytes) {
        return {};
    }
    return out;
}

}  // namespace pucklane::server
