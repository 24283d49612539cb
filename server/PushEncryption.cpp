#include "PushEncryption.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <memory>

namespace pucklane::server {

namespace {

constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kKeyBytes = 16;
constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;

std::string hmac(std::string_view key, std::string_view data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
             reinterpret_cast<const unsigned char*>(data.data()), data.size(), out,
             &n) == nullptr) {
        return {};
    }
    return std::string(reinterpret_cast<char*>(out), n);
}

// HKDF's expand for one block (all this needs): the first `length` bytes
// of HMAC(prk, info || 0x01).
std::string expand(std::string_view prk, std::string info, std::size_t length) {
    info += '\x01';
    return hmac(prk, info).substr(0, length);
}

std::string seal(const std::string& key, const std::string& nonce, const std::string& plain) {
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    std::string out(plain.size() + kTagBytes, '\0');
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    int n = 0;
    int tail = 0;
    if (!ctx ||
        EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_gcm(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.data()),
                           reinterpret_cast<const unsigned char*>(nonce.data())) != 1 ||
        EVP_EncryptUpdate(ctx.get(), o, &n, reinterpret_cast<const unsigned char*>(plain.data()),
                          static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), o + n, &tail) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, o + n + tail) != 1) {
        return {};
    }
    out.resize(static_cast<std::size_t>(n + tail) + kTagBytes);
    return out;
}

}  // namespace

std::string PushEncryption::encrypt(std::string_view plaintext, std::string_view uaPublic,
                                    std::string_view authSecret, const Fixed* fixed) {
    if (authSecret.size() != kAuthBytes || plaintext.size() > kMaxPlaintext) return {};
    const std::optional<EcKey> ua = EcKey::fromPublic(uaPublic);
    if (!ua) return {};
    std::optional<EcKey> fresh;
    const EcKey* sender = fixed != nullptr ? fixed->sender : nullptr;
    if (sender == nullptr) {
        fresh = EcKey::generate();
        if (!fresh) return {};
        sender = &*fresh;
    }
    std::string salt(kSaltBytes, '\0');
    if (fixed != nullptr && fixed->salt.size() == kSaltBytes) {
        salt = fixed->salt;
    } else if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), kSaltBytes) != 1) {
        return {};
    }
    const std::string asPublic = sender->publicPoint();
    const std::string shared = sender->agree(*ua);
    if (asPublic.empty() || shared.empty()) return {};
    // RFC 8291 section 3.4: the input key from the ECDH secret and the auth
    // secret, then the content key and nonce from it and the salt.
    const std::string prkKey = hmac(authSecret, shared);
    const std::string keyInfo =
        std::string("WebPush: info") + '\0' + std::string(uaPublic) + asPublic;
    const std::string ikm = expand(prkKey, keyInfo, 32);
    const std::string prk = hmac(salt, ikm);
    const std::string cek =
        expand(prk, std::string("Content-Encoding: aes128gcm") + '\0', kKeyBytes);
    const std::string nonce =
        expand(prk, std::string("Content-Encoding: nonce") + '\0', kNonceBytes);
    if (cek.size() != kKeyBytes || nonce.size() != kNonceBytes) return {};
    // One record, the last: the text and its delimiter, no padding.
    const std::string record = seal(cek, nonce, std::string(plaintext) + '\x02');
    if (record.empty()) return {};
    std::string body = salt;
    for (int shift = 24; shift >= 0; shift -= 8) {
        body += static_cast<char>((kRecordSize >> shift) & 0xff);
    }
    body += static_cast<char>(asPublic.size());
    body += asPublic;
    body += record;
    return body;
}

}  // namespace pucklane::server
