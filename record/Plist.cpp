#include "record/Plist.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

namespace pucklane {

namespace {

// ---- Reading: limits checked before libplist sees the bytes ---------------
//
// libplist 2.2 parses a binary plist recursively and copies a shared object
// once per reference, checking each against the objects on its path: 900 KB
// of nested arrays overflow an 8 MiB stack (a browser build has far less),
// 150 bytes of shared arrays expand into gigabytes, and a few kilobytes of
// shared chains nest thousands deep and take seconds. So the object graph is
// walked here first, without recursion, and every object it reaches is
// bounds-checked.

constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kTrailerSize = 32;
constexpr std::size_t kMaxDepth = 64;
constexpr std::uint64_t kNodeCost = 32;  // roughly what libplist spends on a node
// A saved game expands to a few kilobytes; this bounds libplist's work on any
// file to milliseconds.
constexpr std::uint64_t kMaxExpandedCost = std::uint64_t{4} << 20;

std::uint64_t readBigEndian(const std::uint8_t* p, unsigned width) {
    std::uint64_t v = 0;
    for (unsigned i = 0; i < width; ++i) v = (v << 8) | p[i];
    return v;
}

bool isRefWidth(unsigned w) {
    return w == 1 || w == 2 || w == 4 || w == 8;
}

struct Layout {
    const std::uint8_t* bytes = nullptr;
    std::uint64_t size = 0;
    unsigned offsetWidth = 0;
    unsigned refWidth = 0;
    std::uint64_t numObjects = 0;
    std::uint64_t topObject = 0;
    std::uint64_t tableOffset = 0;  // objects lie in [kHeaderSize, tableOffset)
};

// What the walk needs of one object: its child refs and its payload size.
struct ObjectInfo {
    std::uint8_t marker = 0;
    std::uint64_t refsAt = 0;
    std::uint64_t refCount = 0;  // a dictionary: keys then values
    std::uint64_t payload = 0;
};

bool fits(std::uint64_t at, std::uint64_t length, std::uint64_t end) {
    return at <= end && length <= end - at;
}

bool readLayout(const std::uint8_t* bytes, std::size_t size, Layout& l) {
    if (size < kHeaderSize + kTrailerSize || std::memcmp(bytes, "bplist00", kHeaderSize) != 0) {
        return false;
    }
    if (size > std::numeric_limits<std::uint32_t>::max()) return false;  // libplist's length type
    const std::uint8_t* t = bytes + size - kTrailerSize;
    l.bytes = bytes;
    l.size = size;
    l.offsetWidth = t[6];
    l.refWidth = t[7];
    l.numObjects = readBigEndian(t + 8, 8);
    l.topObject = readBigEndian(t + 16, 8);
    l.tableOffset = readBigEndian(t + 24, 8);
    if (!isRefWidth(l.offsetWidth) || !isRefWidth(l.refWidth)) return false;
    if (l.numObjects == 0 || l.topObject >= l.numObjects) return false;
    const std::uint64_t tableEnd = size - kTrailerSize;
    if (l.tableOffset < kHeaderSize || l.tableOffset > tableEnd) return false;
    if (l.numObjects > (tableEnd - l.tableOffset) / l.offsetWidth) return false;
    return true;
}

bool readObject(const Layout& l, std::uint64_t index, ObjectInfo& info) {
    const std::uint64_t offset =
        readBigEndian(l.bytes + l.tableOffset + index * l.offsetWidth, l.offsetWidth);
    const std::uint64_t end = l.tableOffset;
    if (offset < kHeaderSize || offset >= end) return false;
    info = ObjectInfo{};
    info.marker = l.bytes[offset];
    const unsigned kind = info.marker >> 4;
    const unsigned low = info.marker & 0x0F;
    std::uint64_t at = offset + 1;
    switch (kind) {
        case 0x0:  // false, true
            return low == 0x8 || low == 0x9;
        case 0x1:  // integer of 1, 2, 4 or 8 bytes
            return low <= 3 && fits(at, 1u << low, end);
        case 0x2:  // real of 4 or 8 bytes
            return (low == 2 || low == 3) && fits(at, 1u << low, end);
        case 0x8:  // UID of 1, 2, 4 or 8 bytes
            return isRefWidth(low + 1) && fits(at, low + 1, end);
        case 0x4:    // data
        case 0x5:    // ASCII string
        case 0x6:    // UTF-16 string
        case 0xA:    // array
        case 0xD: {  // dictionary
            std::uint64_t n = low;
            if (low == 0xF) {
                if (at >= end) return false;
                const unsigned m = l.bytes[at];
                if ((m >> 4) != 0x1 || (m & 0x0F) > 3) return false;
                const unsigned width = 1u << (m & 0x0F);
                if (!fits(at + 1, width, end)) return false;
                n = readBigEndian(l.bytes + at + 1, width);
                at += 1 + width;
            }
            if (n > l.size) return false;  // keeps the products below in range
            std::uint64_t length = n;
            if (kind == 0x6) length = 2 * n;
            if (kind == 0xA) length = n * l.refWidth;
            if (kind == 0xD) length = 2 * n * l.refWidth;
            if (!fits(at, length, end)) return false;
            if (kind == 0xA || kind == 0xD) {
                info.refsAt = at;
                info.refCount = kind == 0xD ? 2 * n : n;
                return true;
            }
            info.payload = length;
            // libplist 2.2 keeps a NUL inside a UTF-16 string but cuts an
            // ASCII one there, and asserts that a key holds none. An ASCII
            // string holds nothing above 0x7F (libplist would take it as
            // UTF-8 and write it back changed; plistlib refuses it).
            if (kind == 0x5 || kind == 0x6) {
                const std::uint64_t step = kind == 0x6 ? 2 : 1;
                for (std::uint64_t i = 0; i < length; i += step) {
                    if (l.bytes[at + i] == 0 && (step == 1 || l.bytes[at + i + 1] == 0)) {
                        return false;
                    }
                    if (kind == 0x5 && l.bytes[at + i] > 0x7F) return false;
                }
            }
            return true;
        }
        default:  // null, fill, dates, sets and unknown markers
            return false;
    }
}

bool isStringObject(const Layout& l, std::uint64_t index) {
    ObjectInfo info;
    if (!readObject(l, index, info)) return false;
    const unsigned kind = info.marker >> 4;
    return kind == 0x5 || kind == 0x6;
}

// Depth-first walk from the top object: refs in range, no cycles, and the
// tree libplist would build within limits. A shared object is walked once,
// but counts on every path through it: its expanded cost is added each time
// it is used, and its height must fit below every place it is used at.
bool withinReaderLimits(const Layout& l) {
    enum : std::uint8_t { Unseen, Open, Done };
    std::vector<std::uint8_t> state(l.numObjects, Unseen);
    std::vector<std::uint64_t> cost(l.numObjects, 0);
    std::vector<std::uint8_t> height(l.numObjects, 0);  // levels from the object down
    struct Frame {
        std::uint64_t index;
        ObjectInfo info;
        std::uint64_t next;
        std::uint64_t cost;
        std::size_t height;  // the tallest child so far, plus one
    };
    std::vector<Frame> stack;
    stack.reserve(kMaxDepth);

    auto open = [&](std::uint64_t index) {
        ObjectInfo info;
        if (stack.size() >= kMaxDepth || !readObject(l, index, info)) return false;
        const std::uint64_t c = kNodeCost + info.payload;
        if (c > kMaxExpandedCost) return false;
        state[index] = Open;
        stack.push_back(Frame{index, info, 0, c, 1});
        return true;
    };
    // A finished child of the frame on top: its cost and height go up.
    auto addChild = [&](std::uint64_t childCost, std::size_t childHeight) {
        Frame& parent = stack.back();
        parent.cost += childCost;
        parent.height = std::max(parent.height, childHeight + 1);
        return parent.cost <= kMaxExpandedCost && stack.size() + childHeight <= kMaxDepth;
    };

    if (!open(l.topObject)) return false;
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next < f.info.refCount) {
            const std::uint64_t child =
                readBigEndian(l.bytes + f.info.refsAt + f.next * l.refWidth, l.refWidth);
            const bool isKey = (f.info.marker >> 4) == 0xD && f.next < f.info.refCount / 2;
            ++f.next;
            if (child >= l.numObjects) return false;
            if (isKey && !isStringObject(l, child)) return false;
            if (state[child] == Done) {
                if (!addChild(cost[child], height[child])) return false;
                continue;
            }
            if (state[child] == Open) return false;  // a cycle
            if (!open(child)) return false;          // the child's frame is on top now
        } else {
            const std::uint64_t c = f.cost;
            const std::size_t h = f.height;
            state[f.index] = Done;
            cost[f.index] = c;
            height[f.index] = static_cast<std::uint8_t>(h);  // at most kMaxDepth
            stack.pop_back();
            if (!stack.empty() && !addChild(c, h)) return false;
        }
    }
    return true;
}

// ---- Writing -----------------------------------------------------------------
//
// libplist writes the file, with one difference from the platform's archiver:
// a real that a float holds exactly (0.0, -1.0, 0.5) comes out in 4 bytes,
// where the platform always writes 8. widenReals puts those back to 8 bytes.

void appendBigEndian(std::vector<std::uint8_t>& out, std::uint64_t v, unsigned width) {
    for (unsigned i = width; i-- > 0;) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

unsigned widthFor(std::uint64_t v) {
    if (v < (std::uint64_t{1} << 8)) return 1;
    if (v < (std::uint64_t{1} << 16)) return 2;
    if (v < (std::uint64_t{1} << 32)) return 4;
    return 8;
}

// The same objects in the same order, each 4-byte real as an 8-byte one; the
// refs keep their values and the offsets are laid out anew.
std::vector<std::uint8_t> widenReals(const std::uint8_t* bytes, std::size_t size) {
    Layout l;
    if (!readLayout(bytes, size, l)) return {};
    std::vector<std::uint64_t> offsets(l.numObjects);
    for (std::uint64_t i = 0; i < l.numObjects; ++i) {
        offsets[i] = readBigEndian(bytes + l.tableOffset + i * l.offsetWidth, l.offsetWidth);
    }
    // An object runs to the next object's start (libplist writes them in order).
    std::vector<std::uint64_t> starts = offsets;
    std::sort(starts.begin(), starts.end());
    starts.push_back(l.tableOffset);

    std::vector<std::uint8_t> out(bytes, bytes + kHeaderSize);
    std::vector<std::uint64_t> newOffsets;
    newOffsets.reserve(offsets.size());
    for (const std::uint64_t at : offsets) {
        const std::uint64_t end = *std::upper_bound(starts.begin(), starts.end(), at);
        newOffsets.push_back(out.size());
        if (bytes[at] == 0x22 && end - at == 5) {
            std::uint32_t bits = static_cast<std::uint32_t>(readBigEndian(bytes + at + 1, 4));
            float f = 0.0f;
            std::memcpy(&f, &bits, sizeof f);
            const double d = static_cast<double>(f);
            std::uint64_t wide = 0;
            std::memcpy(&wide, &d, sizeof wide);
            out.push_back(0x23);
            appendBigEndian(out, wide, 8);
        } else {
            out.insert(out.end(), bytes + at, bytes + end);
        }
    }
    const std::uint64_t tableOffset = out.size();
    const unsigned offsetWidth = widthFor(tableOffset);
    for (std::uint64_t offset : newOffsets) appendBigEndian(out, offset, offsetWidth);
    out.insert(out.end(), 6, 0);
    out.push_back(static_cast<std::uint8_t>(offsetWidth));
    out.push_back(static_cast<std::uint8_t>(l.refWidth));
    appendBigEndian(out, l.numObjects, 8);
    appendBigEndian(out, l.topObject, 8);
    appendBigEndian(out, tableOffset, 8);
    return out;
}

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

}  // namespace

Plist Plist::dict() {
    return Plist(plist_new_dict());
}
Plist Plist::array() {
    return Plist(plist_new_array());
}
Plist Plist::string(const std::string& value) {
    return Plist(plist_new_string(value.c_str()));
}
Plist Plist::boolean(bool value) {
    return Plist(plist_new_bool(value ? 1 : 0));
}
Plist Plist::integer(std::int64_t value) {
    return Plist(plist_new_uint(static_cast<std::uint64_t>(value)));
}
Plist Plist::real(double value) {
    return Plist(plist_new_real(value));
}
Plist Plist::data(const void* bytes, std::size_t size) {
    static const char none = 0;
    const char* p = size ? static_cast<const char*>(bytes) : &none;
    return Plist(plist_new_data(p, size));
}
Plist Plist::uid(std::uint32_t value) {
    return Plist(plist_new_uid(value));
}

Plist Plist::fromBinary(const std::uint8_t* bytes, std::size_t size) {
    Layout layout;
    if (!bytes || !readLayout(bytes, size, layout) || !withinReaderLimits(layout)) return Plist();
    plist_t root = nullptr;
    plist_from_bin(reinterpret_cast<const char*>(bytes), static_cast<std::uint32_t>(size), &root);
    return Plist(root);
}

std::vector<std::uint8_t> Plist::toBinary() const {
    if (!node_) return {};
    char* raw = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(node_.get(), &raw, &length);
    const std::unique_ptr<char, FreeDeleter> owner(raw);
    if (!raw) return {};
    return widenReals(reinterpret_cast<const std::uint8_t*>(raw), length);
}

Plist Plist::copy() const {
    return node_ ? Plist(plist_copy(node_.get())) : Plist();
}

bool Plist::set(const std::string& key, Plist value) {
    if (kindOf(node()) != Kind::Dict || !value) return false;
    plist_dict_set_item(node(), key.c_str(), value.node_.release());
    return true;
}

bool Plist::append(Plist value) {
    if (kindOf(node()) != Kind::Array || !value) return false;
    plist_array_append_item(node(), value.node_.release());
    return true;
}

Plist::Kind Plist::kindOf(plist_t node) {
    if (!node) return Kind::None;
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN:
            return Kind::Boolean;
        case PLIST_UINT:
            return Kind::Integer;
        case PLIST_REAL:
            return Kind::Real;
        case PLIST_STRING:
            return Kind::String;
        case PLIST_ARRAY:
            return Kind::Array;
        case PLIST_DICT:
            return Kind::Dict;
        case PLIST_DATA:
            return Kind::Data;
        case PLIST_UID:
            return Kind::Uid;
        default:
            return Kind::Other;
    }
}

plist_t Plist::item(plist_t dict, const std::string& key) {
    if (kindOf(dict) != Kind::Dict) return nullptr;
    return plist_dict_get_item(dict, key.c_str());
}

std::size_t Plist::count(plist_t array) {
    return kindOf(array) == Kind::Array ? plist_array_get_size(array) : 0;
}

plist_t Plist::at(plist_t array, std::size_t index) {
    if (index >= count(array)) return nullptr;
    return plist_array_get_item(array, static_cast<std::uint32_t>(index));
}

std::optional<bool> Plist::boolValue(plist_t node) {
    if (kindOf(node) != Kind::Boolean) return std::nullopt;
    std::uint8_t v = 0;
    plist_get_bool_val(node, &v);
    return v != 0;
}

std::optional<std::int64_t> Plist::integerValue(plist_t node) {
    if (kindOf(node) != Kind::Integer) return std::nullopt;
    std::uint64_t v = 0;
    plist_get_uint_val(node, &v);
    // Values of 1, 2 or 4 bytes are below 2^32; 8-byte values are signed.
    return static_cast<std::int64_t>(v);
}

std::optional<double> Plist::realValue(plist_t node) {
    if (kindOf(node) != Kind::Real) return std::nullopt;
    double v = 0.0;
    plist_get_real_val(node, &v);
    return v;
}

std::optional<std::string_view> Plist::stringValue(plist_t node) {
    if (kindOf(node) != Kind::String) return std::nullopt;
    std::uint64_t length = 0;
    const char* s = plist_get_string_ptr(node, &length);
    if (!s) return std::string_view();
    return std::string_view(s, length);
}

std::optional<std::vector<std::uint8_t>> Plist::dataValue(plist_t node) {
    if (kindOf(node) != Kind::Data) return std::nullopt;
    std::uint64_t length = 0;
    const char* d = plist_get_data_ptr(node, &length);
    if (!d) return std::vector<std::uint8_t>();
    const auto* p = reinterpret_cast<const std::uint8_t*>(d);
    return std::vector<std::uint8_t>(p, p + length);
}

std::optional<std::uint64_t> Plist::uidValue(plist_t node) {
    if (kindOf(node) != Kind::Uid) return std::nullopt;
    std::uint64_t v = 0;
    plist_get_uid_val(node, &v);
    return v;
}

bool Plist::sameTree(plist_t a, plist_t b) {
    const Kind kind = kindOf(a);
    if (kind != kindOf(b)) return false;
    switch (kind) {
        case Kind::Boolean:
            return boolValue(a) == boolValue(b);
        case Kind::Integer:
            return integerValue(a) == integerValue(b);
        case Kind::Real: {
            const double x = *realValue(a);
            const double y = *realValue(b);
            return std::memcmp(&x, &y, sizeof x) == 0;
        }
        case Kind::String:
            return stringValue(a) == stringValue(b);
        case Kind::Data:
            return dataValue(a) == dataValue(b);
        case Kind::Uid:
            return uidValue(a) == uidValue(b);
        case Kind::Array: {
            if (count(a) != count(b)) return false;
            for (std::size_t i = 0; i < count(a); ++i) {
                if (!sameTree(at(a, i), at(b, i))) return false;
            }
            return true;
        }
        case Kind::Dict: {
            // Entry by entry, in order: a file may repeat a key.
            if (plist_dict_get_size(a) != plist_dict_get_size(b)) return false;
            plist_dict_iter itA = nullptr;
            plist_dict_iter itB = nullptr;
            plist_dict_new_iter(a, &itA);
            plist_dict_new_iter(b, &itB);
            const std::unique_ptr<void, FreeDeleter> ownerA(itA);
            const std::unique_ptr<void, FreeDeleter> ownerB(itB);
            for (;;) {
                char* rawA = nullptr;
                char* rawB = nullptr;
                plist_t valueA = nullptr;
                plist_t valueB = nullptr;
                plist_dict_next_item(a, itA, &rawA, &valueA);
                plist_dict_next_item(b, itB, &rawB, &valueB);
                const std::unique_ptr<char, FreeDeleter> keyA(rawA);
                const std::unique_ptr<char, FreeDeleter> keyB(rawB);
                if (!keyA || !keyB || !valueA || !valueB) return !keyA && !keyB;
                if (std::strcmp(keyA.get(), keyB.get()) != 0 || !sameTree(valueA, valueB)) {
                    return false;
                }
            }
        }
        case Kind::None:
            return true;
        default:
            return false;
    }
}

}  // namespace pucklane
