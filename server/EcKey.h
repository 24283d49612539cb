#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

typedef struct evp_pkey_st EVP_PKEY;

namespace pucklane::server {

// A key on the P-256 curve, through OpenSSL: the server's VAPID key pair,
// a message's one-off sender key, and a subscription's public key.
class EcKey {
  public:
    static std::optional<EcKey> generate();
    // From the 32-byte private scalar (its public point is computed).
    static std::optional<EcKey> fromPrivate(std::string_view scalar);
    // From an uncompressed point (65 bytes, 0x04 first), checked to lie on
    // the curve.
    static std::optional<EcKey> fromPublic(std::string_view point);
    // From a PKCS#8 PEM private key of this curve.
    static std::optional<EcKey> fromPem(const std::string& pem);

    EcKey(EcKey&&) noexcept = default;
    EcKey& operator=(EcKey&&) noexcept = default;
    ~EcKey();

    // The private key as PKCS#8 PEM (empty for a public key).
    std::string pem() const;
    // The uncompressed public point, 65 bytes.
    std::string publicPoint() const;
    // ECDH with `peer`'s public key: the 32-byte x coordinate; empty on failure.
    std::string agree(const EcKey& peer) const;
    // ES256: ECDSA over SHA-256, as r and s of 32 bytes each; empty on failure.
    std::string sign(std::string_view data) const;

    EVP_PKEY* native() const { return key_.get(); }

  private:
    struct Free {
        void operator()(EVP_PKEY* k) const;
    };
    explicit EcKey(EVP_PKEY* key) : key_(key) {}
    std::unique_ptr<EVP_PKEY, Free> key_;
};

}  // namespace pucklane::server
