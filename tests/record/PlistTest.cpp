/*
 * Exercises the Plist wrapper against the binary property list format, byte for byte when writing
 * and by value when reading. Valid files come from Plist itself; broken or unusual ones are laid
 * out by hand with assemble, because the writer would not produce them. The refusal tests cover
 * truncation, bad references and kinds, and small files that grow huge when shared objects are
 * expanded. The last test reads an archive from the shared fixtures and is skipped when they are
 * absent.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "record/Plist.h"
#include "tests/record/SharedFixtures.h"

namespace pucklane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The lowest `width` bytes are written, highest first: 300 with width 2 gives 01 2C. Higher bytes
// are dropped, so the caller picks a width that holds the value.
Bytes bigEndian(std::uint64_t v, unsigned width) {
    Bytes out;
    for (unsigned i = width; i-- > 0;) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return out;
}

Bytes cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A binary plist from ready-made objects (refs inside them already `refWidth` wide).
Bytes assemble(const std::vector<Bytes>& objects, unsigned refWidth, unsigned offsetWidth,
               std::uint64_t top = 0) {
    Bytes out = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    // Offsets count from the start of the file, so the first object, right after the eight header
    // bytes, has offset 8.
    std::vector<std::uint64_t> offsets;
    for (const Bytes& o : objects) {
        offsets.push_back(out.size());
        out = cat(out, o);
    }
    const std::uint64_t table = out.size();
    for (std::uint64_t off : offsets) out = cat(out, bigEndian(off, offsetWidth));
    // The trailer is 32 bytes long: six zeros, the offset width, the reference width, then the
    // object count, the top object's index and the table's offset in eight bytes each. Readers
    // find it by its distance from the end, so nothing may follow it.
    out.insert(out.end(), 6, 0);
    out.push_back(static_cast<std::uint8_t>(offsetWidth));
    out.push_back(static_cast<std::uint8_t>(refWidth));
    out = cat(out, bigEndian(objects.size(), 8));
    out = cat(out, bigEndian(top, 8));
    return cat(out, bigEndian(table, 8));
}

// Objects 0..depth-1 each an array holding the next `fanOut` times; the last an integer.
Bytes nested(std::size_t depth, unsigned fanOut) {
    std::vector<Bytes> objects;
    for (std::size_t i = 0; i < depth; ++i) {
        // The marker's low four bits hold the count, and 15 there means a longer count follows.
        // fanOut must therefore stay below 15.
        Bytes a = {static_cast<std::uint8_t>(0xA0 | fanOut)};
        for (unsigned k = 0; k < fanOut; ++k) a = cat(a, bigEndian(i + 1, 2));
        objects.push_back(a);
    }
    objects.push_back({0x10, 0x07});
    return assemble(objects, 2, 2);
}

Bytes withByte(Bytes b, std::size_t at, std::uint8_t value) {
    b[at] = value;
    return b;
}

Plist parse(const Bytes& b) {
    return Plist::fromBinary(b.data(), b.size());
}

// The bytes of the single object of a scalar's binary plist.
Bytes objectBytes(const Plist& scalar) {
    // The object lies between the eight header bytes and the offset table, whose position is the
    // file's last field. For integer 0 that field is 10, so bytes 8 and 9 are returned. Taking
    // just its last byte works while the table starts below 256.
    const Bytes b = scalar.toBinary();
    const std::size_t table = static_cast<std::size_t>(b[b.size() - 1]);  // small files only
    return Bytes(b.begin() + 8, b.begin() + static_cast<std::ptrdiff_t>(table));
}

TEST(Plist, WritesScalarsInThePlatformsWidths) {
    // Fifteen is the first length that doesn't fit the marker's low four bits: the marker becomes
    // 4F and the length follows as an integer, 10 0F.
    const Bytes data15(15, 0xAB);
    const struct {
        const char* what;
        Plist value;
        Bytes expected;
    } cases[] = {
        {"int 0", Plist::integer(0), {0x10, 0x00}},
        {"int 255", Plist::integer(255), {0x10, 0xFF}},
        {"int 256", Plist::integer(256), {0x11, 0x01, 0x00}},
        {"int 65536", Plist::integer(65536), {0x12, 0x00, 0x01, 0x00, 0x00}},
        {"int 2^31-1", Plist::integer(2147483647), {0x12, 0x7F, 0xFF, 0xFF, 0xFF}},
        {"int 2^32", Plist::integer(4294967296), {0x13, 0, 0, 0, 1, 0, 0, 0, 0}},
        {"int -1", Plist::integer(-1), {0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"real 0.0", Plist::real(0.0), {0x23, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"real -1.0", Plist::real(-1.0), {0x23, 0xBF, 0xF0, 0, 0, 0, 0, 0, 0}},
        {"real 0.5", Plist::real(0.5), {0x23, 0x3F, 0xE0, 0, 0, 0, 0, 0, 0}},
        {"false", Plist::boolean(false), {0x08}},
        {"true", Plist::boolean(true), {0x09}},
        {"data 2", Plist::data("\x01\x02", 2), {0x42, 0x01, 0x02}},
        {"data 15", Plist::data(data15.data(), 15), cat({0x4F, 0x10, 0x0F}, data15)},
        {"uid 1", Plist::uid(1), {0x80, 0x01}},
        {"uid 300", Plist::uid(300), {0x81, 0x01, 0x2C}},
        {"uid 70000", Plist::uid(70000), {0x83, 0x00, 0x01, 0x11, 0x70}},
        {"ascii", Plist::string("$0"), {0x52, '$', '0'}},
        {"utf-16", Plist::string("\xC3\xA9"), {0x61, 0x00, 0xE9}},
    };
    // Integers take the smallest of 1, 2, 4 or 8 bytes, except that negative ones take all 8, as
    // the narrower forms are read as unsigned. A uid's marker holds its width less one, so 70000
    // is written as 83 and four bytes.
    for (const auto& c : cases) EXPECT_EQ(objectBytes(c.value), c.expected) << c.what;
}

TEST(Plist, ValuesSurviveWriteAndRead) {
    Plist d = Plist::dict();
    // The values sit on both sides of the points where the written width changes, along with a
    // negative and the lowest 64-bit integer.
    const std::int64_t ints[] = {0,          255,   256,
                                 65535,      65536, 2147483647,
                                 4294967295, -1,    std::numeric_limits<std::int64_t>::min()};
    // 5e-324 is the smallest positive double, lost by any trip through a float or through rounded
    // text.
    const double reals[] = {0.0, -0.0, -1.0, 0.3, 5e-324, -INFINITY};
    for (std::size_t i = 0; i < std::size(ints); ++i)
        d.set("i" + std::to_string(i), Plist::integer(ints[i]));
    for (std::size_t i = 0; i < std::size(reals); ++i)
        d.set("r" + std::to_string(i), Plist::real(reals[i]));
    const std::string text = "h\xC3\xA9llo \xE2\x9C\x93 \xF0\x9D\x84\x9E";  // BMP and beyond
    d.set("s", Plist::string(text));
    const Bytes big(300, 0x5A);
    // A null pointer is fine with length 0. It must come back as present but empty data, which
    // differs from the nullopt of a missing value.
    d.set("d0", Plist::data(nullptr, 0));
    d.set("d300", Plist::data(big.data(), big.size()));
    d.set("u", Plist::uid(70000));
    d.set("t", Plist::boolean(true));

    const Bytes written = d.toBinary();
    const Plist back = parse(written);
    ASSERT_TRUE(back);
    for (std::size_t i = 0; i < std::size(ints); ++i) {
        EXPECT_EQ(Plist::integerValue(Plist::item(back.node(), "i" + std::to_string(i))), ints[i]);
    }
    for (std::size_t i = 0; i < std::size(reals); ++i) {
        const auto r = Plist::realValue(Plist::item(back.node(), "r" + std::to_string(i)));
        ASSERT_TRUE(r);
        // Compared by bytes, since == would accept 0.0 where -0.0 was written.
        EXPECT_EQ(std::memcmp(&*r, &reals[i], sizeof(double)), 0) << i;
    }
    EXPECT_EQ(Plist::stringValue(Plist::item(back.node(), "s")), text);
    EXPECT_EQ(Plist::dataValue(Plist::item(back.node(), "d0")), Bytes());
    EXPECT_EQ(Plist::dataValue(Plist::item(back.node(), "d300")), big);
    EXPECT_EQ(Plist::uidValue(Plist::item(back.node(), "u")), 70000u);
    EXPECT_EQ(Plist::boolValue(Plist::item(back.node(), "t")), true);
    EXPECT_TRUE(Plist::sameTree(back.node(), d.node()));
}

TEST(Plist, ReadsEveryRefAndOffsetWidth) {
    // Marker A2 is an array of two, here with references to objects 1 and 2. Both the references
    // and the offset table change width together on each round.
    for (unsigned width : {1u, 2u, 4u, 8u}) {
        // ["a", "a"] with the string stored twice: repeated objects are fine.
        const Bytes b = assemble(
            {cat(cat({0xA2}, bigEndian(1, width)), bigEndian(2, width)), {0x51, 'a'}, {0x51, 'a'}},
            width, width);
        const Plist p = parse(b);
        ASSERT_TRUE(p) << width;
        ASSERT_EQ(Plist::count(p.node()), 2u);
        EXPECT_EQ(Plist::stringValue(Plist::at(p.node(), 1)), "a");
    }
}

TEST(Plist, RefusesMalformedAndHostileInput) {
    // The layout is 46 bytes: header to 7, the array at 8, the integer at 10, the offset table at
    // 12 and 13, and the trailer from 14. Setting byte 13 to 0x20 in the table below thus moves
    // the integer's offset to 32, inside the trailer.
    const Bytes good = assemble({{0xA1, 0x01}, {0x10, 0x05}}, 1, 1);
    ASSERT_TRUE(parse(good));
    // The loop stops one byte short of the whole file, so even the loss of the last byte has to be
    // noticed.
    for (std::size_t n = 0; n < good.size(); ++n) {
        EXPECT_FALSE(parse(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n))))
            << "prefix " << n;
    }
    const std::string text = "<?xml version=\"1.0\"?><plist><true/></plist>";
    // Each case differs from a readable file in one respect. Marker 45 promises five bytes where
    // one is stored, and the array in the cycle case refers to itself. Strings with a NUL are
    // refused whether they serve as keys or as values.
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"xml", Bytes(text.begin(), text.end())},
        {"ref out of range", assemble({{0xA1, 0x05}, {0x10, 0x05}}, 1, 1)},
        {"top out of range", assemble({{0x10, 0x05}}, 1, 1, 1)},
        {"offset into the trailer", withByte(good, 13, 0x20)},
        {"length past the objects", assemble({{0x45, 0x01}}, 1, 1)},
        {"3-byte refs", assemble({{0xA1, 0, 0, 1}, {0x10, 0x05}}, 3, 1)},
        {"cycle", assemble({{0xA1, 0x00}}, 1, 1)},
        {"16-byte integer", assemble({cat({0x14}, Bytes(16, 0xFF))}, 1, 1)},
        {"date", assemble({cat({0x33}, Bytes(8, 0))}, 1, 1)},
        {"integer key", assemble({{0xD1, 0x01, 0x02}, {0x10, 0x05}, {0x10, 0x07}}, 1, 1)},
        {"key with a NUL", assemble({{0xD1, 0x01, 0x02}, {0x52, 'a', 0}, {0x10, 0x07}}, 1, 1)},
        {"UTF-16 string with a NUL", assemble({{0xA1, 0x01}, {0x62, 0, 'a', 0, 0}}, 1, 1)},
        {"ASCII string with a byte above 0x7F", assemble({{0xA1, 0x01}, {0x52, 'a', 0xFE}}, 1, 1)},
        {"nested 100 deep", nested(100, 1)},
    };
    for (const auto& c : cases) EXPECT_FALSE(parse(c.bytes)) << c.what;
    // Forty levels are accepted, so the depth limit lies somewhere between this and the hundred
    // refused above.
    EXPECT_TRUE(parse(nested(40, 1)));
}

// A top array holding chains 1, 2, ..., n long, each the previous one plus a
// link: every object is first reached one level down, yet the last chain
// nests n deep once expanded.
Bytes sharedChains(std::size_t n) {
    auto array = [](const std::vector<std::size_t>& refs) {
        // The count is written in its long form whatever its size: marker AF, then 11 for a
        // two-byte integer.
        Bytes a = {static_cast<std::uint8_t>(0xAF), 0x11};
        a = cat(a, bigEndian(refs.size(), 2));
        for (std::size_t r : refs) a = cat(a, bigEndian(r, 2));
        return a;
    };
    std::vector<std::size_t> all;
    for (std::size_t k = 1; k <= n; ++k) all.push_back(k);
    // Object 0 refers to all the chains. Object 1 holds the integer at n + 1, and each object k
    // from 2 to n holds object k - 1, so following k leads through k arrays.
    std::vector<Bytes> objects = {array(all), array({n + 1})};
    for (std::size_t k = 2; k <= n; ++k) objects.push_back(array({k - 1}));
    objects.push_back({0x10, 0x07});
    return assemble(objects, 2, 4);
}

TEST(Plist, RefusesSharedObjectsThatExpandTooFar) {
    // 200 bytes that name 2^40 nodes once every shared ref is followed.
    const auto start = std::chrono::steady_clock::now();
    // The nested(40, 1) case above shows that forty levels pass the depth limit, so what refuses
    // this one is the number of nodes. The time limit catches a reader that begins to expand them
    // first.
    EXPECT_FALSE(parse(nested(40, 2)));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // Sharing itself is allowed: ten doublings give 1024 leaves, which is accepted.
    EXPECT_TRUE(parse(nested(10, 2)));

    // 12 KB of chains that nest 1400 deep: seconds of libplist's time unless
    // refused first. Every path counts against the depth limit.
    EXPECT_FALSE(parse(sharedChains(1400)));
    // These two close in on the limit: chains of 60 pass and chains of 64 don't.
    EXPECT_FALSE(parse(sharedChains(64)));
    EXPECT_TRUE(parse(sharedChains(60)));
}

TEST(Plist, ReadsThePlatformsOwnArchive) {
    const auto fixture = platformArchiveFixture();
    if (!fixture) GTEST_SKIP() << kNoFixturesMessage;
    const Plist p = parse(*fixture);
    ASSERT_TRUE(p);
    EXPECT_EQ(Plist::integerValue(Plist::item(p.node(), "$version")), 100000);
    EXPECT_EQ(Plist::count(Plist::item(p.node(), "$objects")), 126u);
    // Our writer reproduces whatever it read.
    const Bytes once = p.toBinary();
    const Plist back = parse(once);
    EXPECT_TRUE(Plist::sameTree(back.node(), p.node()));
    // The root object and another object must compare as different, or a sameTree that accepts
    // everything would pass the check above.
    EXPECT_FALSE(Plist::sameTree(Plist::at(Plist::item(back.node(), "$objects"), 1),
                                 Plist::at(Plist::item(back.node(), "$objects"), 2)));
}

}  // namespace
}  // namespace pucklane
