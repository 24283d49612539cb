#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "EcKey.h"

namespace pucklane::server {

// A Web Push message's body, encrypted for one subscription (RFC 8291 on
// RFC 8188's aes128gcm): ECDH P-256 between a one-off key and the
// subscription's, HKDF-SHA256 with its auth secret, and one AES-128-GCM
// record after the header (salt, record size, the one-off public key).
class PushEncryption {
  public:
    // In place of the fresh key and salt each message gets, for tests
    // against published examples.
    struct Fixed {
        const EcKey* sender = nullptr;
        std::string salt;  // 16 bytes
    };
    static constexpr std::size_t kAuthBytes = 16;
    static constexpr std::size_t kRecordSize = 4096;
    // The largest plaintext the one record takes.
    static constexpr std::size_t kMaxPlaintext = kRecordSize - 16 - 1 - 86;

    // The body to send; empty when a key is unusable or the text too long.
    static std::string encrypt(std::string_view plaintext, std::string_view uaPublic,
                               std::string_view authSecret, const Fixed* fixed = nullptr);
};

}  // namespace pucklane::server
