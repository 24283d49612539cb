#pragma once

#include <plist/plist.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pucklane {

// An owned libplist node tree, with the few builds and reads a keyed archive
// needs. The static readers take non-owning plist_t links into a tree that a
// Plist owns; they answer nothing (nullopt / nullptr) for a node of another kind.
class Plist {
  public:
    enum class Kind { None, Boolean, Integer, Real, String, Array, Dict, Data, Uid, Other };

    Plist() = default;

    static Plist dict();
    static Plist array();
    static Plist string(const std::string& value);
    static Plist boolean(bool value);
    // Written in the platform's widths: 0..2^32-1 unsigned in 1, 2 or 4 bytes,
    // anything else (negatives included) as an 8-byte signed integer.
    static Plist integer(std::int64_t value);
    // Always written as a 64-bit real.
    static Plist real(double value);
    static Plist data(const void* bytes, std::size_t size);
    static Plist uid(std::uint32_t value);

    // Parses a binary property list. Empty when the bytes are not one, or when
    // the reader's limits refuse them: nesting deeper than 64 objects or a
    // tree that expands past 4 MiB (shared objects count on every path
    // through them), a
    // dictionary key that is no string, a string holding a NUL, 16-byte
    // integers, dates, sets and nulls (keyed archives hold none of these).
    static Plist fromBinary(const std::uint8_t* bytes, std::size_t size);
    // A binary property list as the platform writes it: equal scalars shared,
    // dictionary keys in insertion order, refs and offsets in the fewest bytes.
    // Empty when the Plist is empty.
    std::vector<std::uint8_t> toBinary() const;

    explicit operator bool() const { return node_ != nullptr; }
    plist_t node() const { return node_.get(); }
    Plist copy() const;

    // Take ownership of `value`. False (and `value` is dropped) when this is
    // not a dictionary / array or `value` is empty.
    bool set(const std::string& key, Plist value);
    bool append(Plist value);

    static Kind kindOf(plist_t node);
    // The value under `key`; nullptr when absent or `dict` is not a dictionary.
    static plist_t item(plist_t dict, const std::string& key);
    // Number of elements of an array (0 for anything else) and the element at `index`.
    static std::size_t count(plist_t array);
    static plist_t at(plist_t array, std::size_t index);

    static std::optional<bool> boolValue(plist_t node);
    // The stored integer as the platform reads it (8-byte values signed).
    static std::optional<std::int64_t> integerValue(plist_t node);
    static std::optional<double> realValue(plist_t node);
    // UTF-8; valid while the owning tree lives.
    static std::optional<std::string_view> stringValue(plist_t node);
    static std::optional<std::vector<std::uint8_t>> dataValue(plist_t node);
    static std::optional<std::uint64_t> uidValue(plist_t node);

    // Whether two trees hold the same values (reals bit for bit, dictionary
    // entries in the same order). Binary plists compare this way only: equal
    // objects may be shared or repeated.
    static bool sameTree(plist_t a, plist_t b);

  private:
    struct NodeDeleter {
        void operator()(plist_t node) const { plist_free(node); }
    };

    explicit Plist(plist_t node) : node_(node) {}

    std::unique_ptr<void, NodeDeleter> node_;
};

}  // namespace pucklane
