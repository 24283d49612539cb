/*
 * Gathers one object's values in a dictionary as the encode calls arrive, then wraps that
 * dictionary in the archive's frame and turns the whole into bytes. The constructor stores the
 * class reference first, so archivedData works even when no value was encoded. Key-less bytes take
 * their keys from a running counter, so they must be read back in the order they were written.
 */
#include "record/KeyedArchiver.h"

#include <utility>

namespace pucklane {

namespace {
constexpr std::int64_t kArchiveVersion = 100000;
// Positions in $objects, which follow from the order of the appends in archivedData: 0 is "$null",
// 1 the object, 2 its class record.
constexpr std::uint32_t kRootIndex = 1;
constexpr std::uint32_t kClassIndex = 2;
}  // namespace

KeyedArchiver::KeyedArchiver(std::string className)
    : className_(std::move(className)), object_(Plist::dict()) {
    object_.set("$class", Plist::uid(kClassIndex));
}

void KeyedArchiver::encodeBytes(const void* bytes, std::size_t length) {
    encodeBytes(bytes, length, "$" + std::to_string(keylessCount_++));
}

void KeyedArchiver::encodeBytes(const void* bytes, std::size_t length, const std::string& key) {
    object_.set(key, Plist::data(bytes, length));
}

void KeyedArchiver::encodeBool(bool value, const std::string& key) {
    object_.set(key, Plist::boolean(value));
}

void KeyedArchiver::encodeDouble(double value, const std::string& key) {
    object_.set(key, Plist::real(value));
}

void KeyedArchiver::encodeInt(std::int32_t value, const std::string& key) {
    object_.set(key, Plist::integer(value));
}

std::vector<std::uint8_t> KeyedArchiver::archivedData() const {
    Plist classes = Plist::array();
    classes.append(Plist::string(className_));
    classes.append(Plist::string("NSObject"));
    Plist classRecord = Plist::dict();
    classRecord.set("$classname", Plist::string(className_));
    classRecord.set("$classes", std::move(classes));

    Plist objects = Plist::array();
    objects.append(Plist::string("$null"));
    // append takes over the node it is given, so a copy goes in and object_ stays whole for
    // further encoding or another call.
    objects.append(object_.copy());
    objects.append(std::move(classRecord));

    Plist top = Plist::dict();
    top.set("root", Plist::uid(kRootIndex));

    Plist archive = Plist::dict();
    archive.set("$archiver", Plist::string("NSKeyedArchiver"));
    archive.set("$version", Plist::integer(kArchiveVersion));
    archive.set("$top", std::move(top));
    archive.set("$objects", std::move(objects));
    return archive.toBinary();
}

}  // namespace pucklane
