/*
 * Checks the frame of an archive once, up front, then serves values by key from the root object's
 * dictionary. forReadingFrom follows the UIDs from $top to the root object and on to its class
 * record, and builds a reader only when every step holds. The typed decodes go through
 * valueOfKind, which sets a flag that is not cleared again, so a caller can decode everything and
 * ask failed() once at the end.
 */
#include "record/KeyedUnarchiver.h"

#include <limits>
#include <utility>

namespace pucklane {

namespace {
constexpr std::int64_t kArchiveVersion = 100000;
}  // namespace

std::unique_ptr<KeyedUnarchiver> KeyedUnarchiver::forReadingFrom(const std::uint8_t* bytes,
                                                                 std::size_t size) {
    Plist archive = Plist::fromBinary(bytes, size);
    const plist_t top = archive.node();
    // A missing or non-integer version is an empty optional, which also differs from the constant,
    // so bytes that did not parse end here too.
    if (Plist::integerValue(Plist::item(top, "$version")) != kArchiveVersion) return nullptr;

    const plist_t objects = Plist::item(top, "$objects");
    if (Plist::kindOf(objects) != Plist::Kind::Array) return nullptr;
    const auto rootIndex = Plist::uidValue(Plist::item(Plist::item(top, "$top"), "root"));
    if (!rootIndex || *rootIndex >= Plist::count(objects)) return nullptr;

    const plist_t object = Plist::at(objects, *rootIndex);
    if (Plist::kindOf(object) != Plist::Kind::Dict) return nullptr;
    const auto classIndex = Plist::uidValue(Plist::item(object, "$class"));
    if (!classIndex || *classIndex == 0 || *classIndex >= Plist::count(objects)) return nullptr;
    const auto className =
        Plist::stringValue(Plist::item(Plist::at(objects, *classIndex), "$classname"));
    if (!className) return nullptr;

    // `object` points into the tree that `archive` owns. Moving the Plist hands over the tree
    // without moving its nodes, so the pointer stays good as long as the reader lives.
    return std::unique_ptr<KeyedUnarchiver>(
        new KeyedUnarchiver(std::move(archive), object, std::string(*className)));
}

KeyedUnarchiver::KeyedUnarchiver(Plist archive, plist_t object, std::string className)
    : archive_(std::move(archive)), object_(object), className_(std::move(className)) {}

plist_t KeyedUnarchiver::valueOfKind(const std::string& key, Plist::Kind kind) {
    const plist_t value = Plist::item(object_, key);
    // Absence is settled before the kind test; otherwise a missing key, whose kind is None, would
    // count as a failure.
    if (!value) return nullptr;
    if (Plist::kindOf(value) != kind) {
        failed_ = true;
        return nullptr;
    }
    return value;
}

std::optional<std::vector<std::uint8_t>> KeyedUnarchiver::decodeBytes() {
    // The counter moves on even when the key is missing or holds another kind, so the next call
    // asks for the next key.
    return decodeBytes("$" + std::to_string(keylessCount_++));
}

std::optional<std::vector<std::uint8_t>> KeyedUnarchiver::decodeBytes(const std::string& key) {
    return Plist::dataValue(valueOfKind(key, Plist::Kind::Data));
}

bool KeyedUnarchiver::decodeBool(const std::string& key) {
    return Plist::boolValue(valueOfKind(key, Plist::Kind::Boolean)).value_or(false);
}

double KeyedUnarchiver::decodeDouble(const std::string& key) {
    return Plist::realValue(valueOfKind(key, Plist::Kind::Real)).value_or(0.0);
}

std::int32_t KeyedUnarchiver::decodeInt(const std::string& key) {
    const auto v = Plist::integerValue(valueOfKind(key, Plist::Kind::Integer));
    if (!v) return 0;
    // Tested before narrowing: 2147483648 would not fit, so it is recorded as a failure and reads
    // as 0.
    if (*v < std::numeric_limits<std::int32_t>::min() ||
        *v > std::numeric_limits<std::int32_t>::max()) {
        failed_ = true;
        return 0;
    }
    return static_cast<std::int32_t>(*v);
}

bool KeyedUnarchiver::containsValue(const std::string& key) const {
    // Looks for the key alone: a value of the wrong kind is still contained, and failed() does not
    // change.
    return Plist::item(object_, key) != nullptr;
}

}  // namespace pucklane
