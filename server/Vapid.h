#pragma once

#include <cstdint>
#include <string>

#include "EcKey.h"

namespace pucklane::server {

// The server's identity to push services (RFC 8292): its key pair, whose
// public half the page subscribes with, and the signed token each push
// carries.
class Vapid {
  public:
    // `subject`: a "mailto:" or "https:" contact for the push service.
    Vapid(EcKey key, std::string subject) : key_(std::move(key)), subject_(std::move(subject)) {}

    // The ES256 JSON Web Token for `audience` (the endpoint's origin),
    // valid until `expires` (seconds since the epoch).
    std::string token(const std::string& audience, std::int64_t expires) const;
    // The Authorization header's value: "vapid t=TOKEN, k=PUBLIC KEY".
    std::string authorization(const std::string& audience, std::int64_t now) const;
    // The public key as the page's applicationServerKey takes it.
    std::string publicKey() const;

    // How long a token holds; the RFC allows at most 24 hours.
    static constexpr std::int64_t kTokenSeconds = 12 * 3600;

  private:
    EcKey key_;
    std::string subject_;
};

}  // namespace pucklane::server
