#include "Vapid.h"

#include <boost/json.hpp>

#include "Base64Url.h"

namespace pucklane::server {

std::string Vapid::token(const std::string& audience, std::int64_t expires) const {
    boost::json::object claims{{"aud", audience}, {"exp", expires}};
    if (!subject_.empty()) claims["sub"] = subject_;
    const std::string signedPart = Base64Url::encode("{\"typ\":\"JWT\",\"alg\":\"ES256\"}") + '.' +
                                   Base64Url::encode(boost::json::serialize(claims));
    const std::string signature = key_.sign(signedPart);
    if (signature.empty()) return {};
    return signedPart + '.' + Base64Url::encode(signature);
}

std::string Vapid::authorization(const std::string& audience, std::int64_t now) const {
    return "vapid t=" + token(audience, now + kTokenSeconds) + ", k=" + publicKey();
}

std::string Vapid::publicKey() const {
    return Base64Url::encode(key_.publicPoint());
}

}  // namespace pucklane::server
