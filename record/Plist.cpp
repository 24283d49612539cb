#include "record/Plist.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <utility>

namespace pucklane {

namespace {

// ---- Reading: limits checked before libplist sees the bytes ---------------
//
// libplist 2.2 parses a binary plist recursively and copies a shared object
// once per reference: 900 KB of nested arrays overflow an 8 MiB stack (a
// browser build has far less), and 150 bytes of shared arrays expand into
// gigabytes. So the object graph is walked here first, without recursion,
// and every object it reaches is bounds-checked.

constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kTrailerSize = 32;
constexpr std::size_t kMaxDepth = 64;
constexpr std::uint64_t kNodeCost = 32;  // roughly what libplist spends on a node
constexpr std::uint64_t kMaxExpandedCost = std::uint64_t{32} << 20;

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
            // ASCII one there, and asserts that a key holds none.
            if (kind == 0x5 || kind == 0x6) {
                const std::uint64_t step = kind == 0x6 ? 2 : 1;
                for (std::uint64_t i = 0; i < length; i += step) {
                    if (l.bytes[at + i] == 0 && (step == 1 || l.bytes[at + i + 1] == 0)) {
                        return false;
                    }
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

// Depth-first walk from the top object: refs in range, no cycles, depth and
// expanded size within limits.
bool withinReaderLimits(const Layout& l) {
    enum : std::uint8_t { Unseen, Open, Done };
    std::vector<std::uint8_t> state(l.numObjects, Unseen);
    std::vector<std::uint64_t> cost(l.numObjects, 0);
    struct Frame {
        std::uint64_t index;
        ObjectInfo info;
        std::uint64_t next;
        std::uint64_t cost;
    };
    std::vector<Frame> stack;
    stack.reserve(kMaxDepth);

    auto open = [&](std::uint64_t index) {
        ObjectInfo info;
        if (stack.size() >= kMaxDepth || !readObject(l, index, info)) return false;
        const std::uint64_t c = kNodeCost + info.payload;
        if (c > kMaxExpandedCost) return false;
        state[index] = Open;
        stack.push_back(Frame{index, info, 0, c});
        return true;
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
                f.cost += cost[child];
                if (f.cost > kMaxExpandedCost) return false;
                continue;
            }
            if (state[child] == Open) return false;  // a cycle
            if (!open(child)) return false;          // the child's frame is on top now
        } else {
            const std::uint64_t c = f.cost;
            state[f.index] = Done;
            cost[f.index] = c;
            stack.pop_back();
            if (!stack.empty()) {
                stack.back().cost += c;
                if (stack.back().cost > kMaxExpandedCost) return false;
            }
        }
    }
    return true;
}

// ---- Writing -----------------------------------------------------------------
//
// libplist 2.2 writes a real that a float holds exactly (0.0, -1.0, 0.5) in
// 4 bytes; the platform's archiver always writes 8, so the writer is ours.

void appendBigEndian(std::vector<std::uint8_t>& out, std::uint64_t v, unsigned width) {
    for (unsigned i = width; i-- > 0;) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

unsigned widthFor(std::uint64_t v) {
    if (v < (std::uint64_t{1} << 8)) return 1;
    if (v < (std::uint64_t{1} << 16)) return 2;
    if (v < (std::uint64_t{1} << 32)) return 4;
    return 8;
}

// An integer object: 1, 2 or 4 bytes below 2^32, else 8 bytes (read back signed).
void appendInteger(std::vector<std::uint8_t>& out, std::uint64_t v) {
    const unsigned width = widthFor(v);
    const std::uint8_t log2 = width == 1 ? 0 : width == 2 ? 1 : width == 4 ? 2 : 3;
    out.push_back(static_cast<std::uint8_t>(0x10 | log2));
    appendBigEndian(out, v, width);
}

void appendMarker(std::vector<std::uint8_t>& out, std::uint8_t kind, std::uint64_t count) {
    if (count < 15) {
        out.push_back(static_cast<std::uint8_t>(kind | count));
    } else {
        out.push_back(static_cast<std::uint8_t>(kind | 0x0F));
        appendInteger(out, count);
    }
}

// UTF-8 to UTF-16 code units; a malformed sequence becomes U+FFFD.
std::vector<std::uint16_t> toUtf16(std::string_view s) {
    std::vector<std::uint16_t> units;
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::uint32_t cp = 0xFFFD;
        std::size_t len = 1;
        std::uint32_t min = 0;
        if (b < 0x80) {
            cp = b;
        } else if ((b & 0xE0) == 0xC0) {
            len = 2, cp = b & 0x1F, min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            len = 3, cp = b & 0x0F, min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            len = 4, cp = b & 0x07, min = 0x10000;
        } else {
            len = 0;
        }
        bool ok = len > 0 && i + len <= s.size();
        for (std::size_t k = 1; ok && k < len; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            ok = (c & 0xC0) == 0x80;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (len > 1) {
            ok = ok && cp >= min && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
        }
        if (!ok) {
            cp = 0xFFFD;
            len = 1;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            units.push_back(static_cast<std::uint16_t>(0xD800 | (cp >> 10)));
            units.push_back(static_cast<std::uint16_t>(0xDC00 | (cp & 0x3FF)));
        } else {
            units.push_back(static_cast<std::uint16_t>(cp));
        }
        i += len;
    }
    return units;
}

void appendString(std::vector<std::uint8_t>& out, std::string_view s) {
    bool ascii = true;
    for (char c : s) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
        appendMarker(out, 0x50, s.size());
        out.insert(out.end(), s.begin(), s.end());
        return;
    }
    const std::vector<std::uint16_t> units = toUtf16(s);
    appendMarker(out, 0x60, units.size());
    for (std::uint16_t u : units) appendBigEndian(out, u, 2);
}

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

// The tree as a flat object table; equal scalars become one object.
class Flattener {
  public:
    struct Object {
        std::vector<std::uint8_t> scalar;  // the encoded object, for a scalar
        std::uint8_t containerKind = 0;    // 0xA0 array, 0xD0 dictionary
        std::vector<std::size_t> refs;     // a dictionary: keys then values
    };

    std::size_t add(plist_t node) {
        switch (plist_get_node_type(node)) {
            case PLIST_ARRAY: {
                const std::size_t index = newContainer(0xA0);
                const std::uint32_t n = plist_array_get_size(node);
                for (std::uint32_t i = 0; i < n; ++i) {
                    const std::size_t child = add(plist_array_get_item(node, i));
                    objects_[index].refs.push_back(child);
                }
                return index;
            }
            case PLIST_DICT: {
                const std::size_t index = newContainer(0xD0);
                std::vector<std::size_t> keys;
                std::vector<std::size_t> values;
                plist_dict_iter it = nullptr;
                plist_dict_new_iter(node, &it);
                std::unique_ptr<void, FreeDeleter> itOwner(it);
                for (;;) {
                    char* rawKey = nullptr;
                    plist_t value = nullptr;
                    plist_dict_next_item(node, it, &rawKey, &value);
                    std::unique_ptr<char, FreeDeleter> key(rawKey);
                    if (!key || !value) break;
                    std::vector<std::uint8_t> encoded;
                    appendString(encoded, key.get());
                    keys.push_back(addScalar(std::move(encoded)));
                    values.push_back(add(value));
                }
                objects_[index].refs = std::move(keys);
                objects_[index].refs.insert(objects_[index].refs.end(), values.begin(),
                                            values.end());
                return index;
            }
            default:
                return addScalar(encodeScalar(node));
        }
    }

    std::vector<Object>& objects() { return objects_; }

  private:
    std::size_t newContainer(std::uint8_t kind) {
        objects_.emplace_back();
        objects_.back().containerKind = kind;
        return objects_.size() - 1;
    }

    std::size_t addScalar(std::vector<std::uint8_t> encoded) {
        const auto found = scalars_.find(encoded);
        if (found != scalars_.end()) return found->second;
        objects_.emplace_back();
        objects_.back().scalar = encoded;
        scalars_.emplace(std::move(encoded), objects_.size() - 1);
        return objects_.size() - 1;
    }

    static std::vector<std::uint8_t> encodeScalar(plist_t node) {
        std::vector<std::uint8_t> out;
        switch (plist_get_node_type(node)) {
            case PLIST_BOOLEAN: {
                std::uint8_t v = 0;
                plist_get_bool_val(node, &v);
                out.push_back(v ? 0x09 : 0x08);
                break;
            }
            case PLIST_UINT: {
                std::uint64_t v = 0;
                plist_get_uint_val(node, &v);
                appendInteger(out, v);
                break;
            }
            case PLIST_REAL: {
                double v = 0.0;
                plist_get_real_val(node, &v);
                std::uint64_t bits = 0;
                std::memcpy(&bits, &v, sizeof bits);
                out.push_back(0x23);
                appendBigEndian(out, bits, 8);
                break;
            }
            case PLIST_STRING:
            case PLIST_KEY: {
                std::uint64_t length = 0;
                const char* s = plist_get_string_ptr(node, &length);
                appendString(out, s ? std::string_view(s, length) : std::string_view());
                break;
            }
            case PLIST_DATA: {
                std::uint64_t length = 0;
                const char* d = plist_get_data_ptr(node, &length);
                if (!d) length = 0;
                appendMarker(out, 0x40, length);
                out.insert(out.end(), d, d + length);
                break;
            }
            case PLIST_UID: {
                std::uint64_t v = 0;
                plist_get_uid_val(node, &v);
                const unsigned width = widthFor(v);
                out.push_back(static_cast<std::uint8_t>(0x80 | (width - 1)));
                appendBigEndian(out, v, width);
                break;
            }
            default:  // no other kind can be built or read through Plist
                out.push_back(0x08);
                break;
        }
        return out;
    }

    std::vector<Object> objects_;
    std::map<std::vector<std::uint8_t>, std::size_t> scalars_;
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
    std::vector<std::uint8_t> out;
    if (!node_) return out;
    Flattener flat;
    flat.add(node_.get());
    const std::vector<Flattener::Object>& objects = flat.objects();
    const unsigned refWidth = widthFor(objects.size());

    out.assign({'b', 'p', 'l', 'i', 's', 't', '0', '0'});
    std::vector<std::uint64_t> offsets;
    offsets.reserve(objects.size());
    for (const Flattener::Object& o : objects) {
        offsets.push_back(out.size());
        if (o.containerKind == 0) {
            out.insert(out.end(), o.scalar.begin(), o.scalar.end());
            continue;
        }
        const std::size_t n = o.containerKind == 0xD0 ? o.refs.size() / 2 : o.refs.size();
        appendMarker(out, o.containerKind, n);
        for (std::size_t ref : o.refs) appendBigEndian(out, ref, refWidth);
    }
    const std::uint64_t tableOffset = out.size();
    const unsigned offsetWidth = widthFor(tableOffset);
    for (std::uint64_t offset : offsets) appendBigEndian(out, offset, offsetWidth);
    out.insert(out.end(), 6, 0);
    out.push_back(static_cast<std::uint8_t>(offsetWidth));
    out.push_back(static_cast<std::uint8_t>(refWidth));
    appendBigEndian(out, objects.size(), 8);
    appendBigEndian(out, 0, 8);  // the top object
    appendBigEndian(out, tableOffset, 8);
    return out;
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

}  // namespace pucklane
