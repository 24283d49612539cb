#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "record/Plist.h"

namespace pucklane {

// Writes one root object into a keyed archive laid out as the phone
// platform's archiver does: $objects holds "$null", the object's dictionary
// and its class record, in that order. Values are stored inline in the
// object's dictionary; key-less values get the keys "$0", "$1", ...
class KeyedArchiver {
  public:
    // The root object's class; its class record lists it and then NSObject.
    explicit KeyedArchiver(std::string className);

    // Key-less bytes, stored under the next generated key.
    void encodeBytes(const void* bytes, std::size_t length);
    void encodeBytes(const void* bytes, std::size_t length, const std::string& key);
    void encodeBool(bool value, const std::string& key);
    void encodeDouble(double value, const std::string& key);
    void encodeInt(std::int32_t value, const std::string& key);

    // The archive as a binary property list.
    std::vector<std::uint8_t> archivedData() const;

  private:
    std::string className_;
    Plist object_;  // the root object's dictionary
    int keylessCount_ = 0;
};

}  // namespace pucklane
