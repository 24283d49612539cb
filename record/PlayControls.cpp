#include "record/PlayControls.h"

#include "record/KeyedArchiver.h"
#include "record/KeyedUnarchiver.h"

namespace pucklane {

namespace {

constexpr const char* kThrowByButtons = "throwByButtons";
constexpr const char* kAimBySound = "aimBySound";
// In the order of Action.
constexpr const char* kKeyNames[PlayControls::kActions] = {
    "keyStronger", "keyWeaker",   "keyAimLeft",  "keyAimRight",
    "keyThrow",    "keyMoveLeft", "keyMoveRight"};
// No keyboard has more keys than this; a larger number is no key of ours.
constexpr std::int32_t kMaxKey = 1000;

}  // namespace

void PlayControls::encode(KeyedArchiver& coder) const {
    coder.encodeBool(throwByButtons_, kThrowByButtons);
    coder.encodeBool(aimBySound_, kAimBySound);
    for (std::size_t i = 0; i < kActions; ++i) coder.encodeInt(keys_[i], kKeyNames[i]);
}

void PlayControls::decode(KeyedUnarchiver& coder) {
    throwByButtons_ = coder.decodeBool(kThrowByButtons);
    aimBySound_ = coder.decodeBool(kAimBySound);
    for (std::size_t i = 0; i < kActions; ++i) {
        const std::int32_t k =
            coder.containsValue(kKeyNames[i]) ? coder.decodeInt(kKeyNames[i]) : kDefaultKey;
        keys_[i] = k >= 0 && k <= kMaxKey ? k : kDefaultKey;
    }
}

}  // namespace pucklane
