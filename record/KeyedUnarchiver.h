#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "record/Plist.h"

namespace pucklane {

// Reads the root object of a keyed archive written by the platform's
// archiver (or by KeyedArchiver): any key order, repeated and unreferenced
// objects, any ref width.
//
// Decoding is strict about kinds: a boolean key must hold a boolean, an
// integer key an integer within 32 bits, a double key a real, a bytes key
// data. A value of another kind makes failed() true and reads as if absent;
// an absent key reads as false, 0, 0.0 or no bytes and is no failure.
class KeyedUnarchiver {
  public:
    // nullptr unless the bytes are a binary property list with $version
    // 100000, a $top dictionary whose "root" UID indexes the $objects array,
    // and a root dictionary whose non-zero $class UID leads to a dictionary
    // with a string $classname.
    static std::unique_ptr<KeyedUnarchiver> forReadingFrom(const std::uint8_t* bytes,
                                                           std::size_t size);

    // The root object's $classname.
    const std::string& rootClassName() const { return className_; }

    // Key-less bytes: "$0" on the first call, then "$1", ...
    std::optional<std::vector<std::uint8_t>> decodeBytes();
    std::optional<std::vector<std::uint8_t>> decodeBytes(const std::string& key);
    bool decodeBool(const std::string& key);
    double decodeDouble(const std::string& key);
    std::int32_t decodeInt(const std::string& key);

    bool containsValue(const std::string& key) const;
    // A decode met a value of the wrong kind or out of range.
    bool failed() const { return failed_; }

  private:
    KeyedUnarchiver(Plist archive, plist_t object, std::string className);

    // The value under `key` if it is of `kind`; records a failure if it is not.
    plist_t valueOfKind(const std::string& key, Plist::Kind kind);

    Plist archive_;
    plist_t object_ = nullptr;  // the root object's dictionary, inside archive_
    std::string className_;
    int keylessCount_ = 0;
    bool failed_ = false;
};

}  // namespace pucklane
