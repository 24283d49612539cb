/*
 * Checks the keyed archive format from both ends: what KeyedArchiver writes, KeyedUnarchiver reads
 * back, and the raw property list has the expected outer form. The refusal tests start from one
 * sample archive, change a single part of its tree through an Edit, write it out again and open
 * the result. Two kinds of trouble are kept apart: an archive without a usable root gives no
 * reader at all, while a value of the wrong kind gives a reader whose failed() turns true.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "record/KeyedArchiver.h"
#include "record/KeyedUnarchiver.h"
#include "record/Plist.h"

namespace pucklane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The dictionary takes ownership of the node it is given, so it gets a copy and the Plist keeps
// its own. An existing value under the key is replaced.
void put(plist_t dict, const char* key, const Plist& value) {
    plist_dict_set_item(dict, key, plist_copy(value.node()));
}

// The key-less values land under "$0" and "$1". The keyed blob between them doesn't advance that
// counter, which is why the last value is read by the second key-less call.
Bytes sampleArchive() {
    KeyedArchiver coder("Sample");
    coder.encodeBytes("\x01\x02", 2);
    coder.encodeBool(true, "flag");
    coder.encodeDouble(-0.25, "ratio");
    coder.encodeInt(-7, "count");
    coder.encodeBytes("xyz", 3, "blob");
    coder.encodeBytes("\x03", 1);
    return coder.archivedData();
}

// Links into an archive: the top dictionary, $objects, the root object and its class record.
struct Parts {
    // These are borrowed nodes inside the archive's tree. They hold only while that tree lives,
    // and replacing a node in the tree leaves its pointer here stale.
    plist_t top;
    plist_t objects;
    plist_t object;
    plist_t classRecord;
};
using Edit = std::function<void(const Parts&)>;

// The sample archive with its parts edited.
Bytes edited(const Edit& edit) {
    const Bytes b = sampleArchive();
    Plist archive = Plist::fromBinary(b.data(), b.size());
    const plist_t objects = Plist::item(archive.node(), "$objects");
    // Slot 0 of $objects holds the "$null" string, slot 1 the root object and slot 2 its class
    // record. The tests below rely on these positions.
    edit(Parts{archive.node(), objects, Plist::at(objects, 1), Plist::at(objects, 2)});
    return archive.toBinary();
}

// Callers pass a temporary that is gone after the statement, so the reader must not depend on
// these bytes once it is returned.
std::unique_ptr<KeyedUnarchiver> open(const Bytes& b) {
    return KeyedUnarchiver::forReadingFrom(b.data(), b.size());
}

TEST(KeyedArchive, DecodesWhatWasEncoded) {
    const auto coder = open(sampleArchive());
    ASSERT_TRUE(coder);
    EXPECT_EQ(coder->rootClassName(), "Sample");
    // The key-less counter is shared by every key-less call of the object.
    EXPECT_EQ(coder->decodeBytes(), Bytes({1, 2}));
    EXPECT_EQ(coder->decodeBytes(), Bytes({3}));
    // A third call looks past the last key-less value. It yields nothing, and like the absent keys
    // below it leaves failed() false.
    EXPECT_EQ(coder->decodeBytes(), std::nullopt);
    EXPECT_TRUE(coder->decodeBool("flag"));
    EXPECT_EQ(coder->decodeDouble("ratio"), -0.25);
    EXPECT_EQ(coder->decodeInt("count"), -7);
    EXPECT_EQ(coder->decodeBytes("blob"), Bytes({'x', 'y', 'z'}));
    EXPECT_TRUE(coder->containsValue("$1"));
    // Absent keys read as nothing, and that is no failure.
    EXPECT_FALSE(coder->decodeBool("missing"));
    EXPECT_EQ(coder->decodeDouble("missing"), 0.0);
    EXPECT_EQ(coder->decodeInt("missing"), 0);
    EXPECT_EQ(coder->decodeBytes("missing"), std::nullopt);
    EXPECT_FALSE(coder->failed());
}

TEST(KeyedArchive, WritesThePlatformsOuterForm) {
    const Bytes b = sampleArchive();
    const Plist archive = Plist::fromBinary(b.data(), b.size());
    const plist_t top = archive.node();
    EXPECT_EQ(Plist::stringValue(Plist::item(top, "$archiver")), "NSKeyedArchiver");
    EXPECT_EQ(Plist::integerValue(Plist::item(top, "$version")), 100000);
    // References between objects are uids, which are indexes into $objects: the root is uid 1, and
    // its "$class" is uid 2.
    EXPECT_EQ(Plist::uidValue(Plist::item(Plist::item(top, "$top"), "root")), 1u);
    const plist_t objects = Plist::item(top, "$objects");
    ASSERT_EQ(Plist::count(objects), 3u);
    EXPECT_EQ(Plist::stringValue(Plist::at(objects, 0)), "$null");
    EXPECT_EQ(Plist::uidValue(Plist::item(Plist::at(objects, 1), "$class")), 2u);
    const plist_t classRecord = Plist::at(objects, 2);
    EXPECT_EQ(Plist::stringValue(Plist::item(classRecord, "$classname")), "Sample");
    const plist_t classes = Plist::item(classRecord, "$classes");
    ASSERT_EQ(Plist::count(classes), 2u);
    EXPECT_EQ(Plist::stringValue(Plist::at(classes, 0)), "Sample");
    EXPECT_EQ(Plist::stringValue(Plist::at(classes, 1)), "NSObject");
}

// Kinds are not converted into each other, even where the number would fit: integer 3 is no double
// and real 7.0 no int. Integers must also fit 32 signed bits, so 2147483647 and -2147483648 pass
// while one step beyond either fails. 4294967295 is there because cutting it to 32 bits would
// quietly give -1.
TEST(KeyedArchive, DecodingIsStrictAboutKinds) {
    const struct {
        const char* key;
        Plist value;
        std::function<void(KeyedUnarchiver&)> decode;
        bool fails;
    } cases[] = {
        {"flag", Plist::integer(1), [](KeyedUnarchiver& c) { c.decodeBool("flag"); }, true},
        {"flag", Plist::uid(1), [](KeyedUnarchiver& c) { c.decodeBool("flag"); }, true},
        {"ratio", Plist::integer(3), [](KeyedUnarchiver& c) { c.decodeDouble("ratio"); }, true},
        {"ratio", Plist::boolean(true), [](KeyedUnarchiver& c) { c.decodeDouble("ratio"); }, true},
        {"count", Plist::real(7.0), [](KeyedUnarchiver& c) { c.decodeInt("count"); }, true},
        {"count", Plist::boolean(true), [](KeyedUnarchiver& c) { c.decodeInt("count"); }, true},
        {"count", Plist::integer(2147483648), [](KeyedUnarchiver& c) { c.decodeInt("count"); },
         true},
        {"count", Plist::integer(4294967295), [](KeyedUnarchiver& c) { c.decodeInt("count"); },
         true},
        {"count", Plist::integer(-2147483649), [](KeyedUnarchiver& c) { c.decodeInt("count"); },
         true},
        {"count", Plist::integer(-2147483648),
         [](KeyedUnarchiver& c) { EXPECT_EQ(c.decodeInt("count"), -2147483648); }, false},
        {"count", Plist::integer(2147483647),
         [](KeyedUnarchiver& c) { EXPECT_EQ(c.decodeInt("count"), 2147483647); }, false},
        {"blob", Plist::string("xyz"), [](KeyedUnarchiver& c) { c.decodeBytes("blob"); }, true},
        {"$0", Plist::string("\x01\x02"), [](KeyedUnarchiver& c) { c.decodeBytes(); }, true},
        {"ratio", Plist::real(1.5),
         [](KeyedUnarchiver& c) { EXPECT_EQ(c.decodeDouble("ratio"), 1.5); }, false},
    };
    for (const auto& c : cases) {
        // Each case needs its own reader, as one failure would otherwise show in the cases after
        // it. For the key-less case the edit goes to "$0", the first key that decodeBytes()
        // without a key looks up.
        const auto coder = open(edited([&](const Parts& p) { put(p.object, c.key, c.value); }));
        ASSERT_TRUE(coder) << c.key;
        c.decode(*coder);
        EXPECT_EQ(coder->failed(), c.fails) << c.key;
    }
}

TEST(KeyedArchive, RefusesArchivesWithoutAUsableRoot) {
    // With three objects, uid 3 is the first one out of range, while uid 0 is in range but names
    // the "$null" string, which is no dictionary. The real 100000 and the integers 1 and 2 carry
    // the right number in the wrong kind.
    const struct {
        const char* what;
        Edit edit;
    } cases[] = {
        {"no $version", [](const Parts& p) { plist_dict_remove_item(p.top, "$version"); }},
        {"$version 99999", [](const Parts& p) { put(p.top, "$version", Plist::integer(99999)); }},
        {"$version real", [](const Parts& p) { put(p.top, "$version", Plist::real(100000)); }},
        {"$top array", [](const Parts& p) { put(p.top, "$top", Plist::array()); }},
        {"no root",
         [](const Parts& p) { plist_dict_remove_item(Plist::item(p.top, "$top"), "root"); }},
        {"root integer",
         [](const Parts& p) { put(Plist::item(p.top, "$top"), "root", Plist::integer(1)); }},
        {"root out of range",
         [](const Parts& p) { put(Plist::item(p.top, "$top"), "root", Plist::uid(3)); }},
        {"root not a dict",
         [](const Parts& p) { put(Plist::item(p.top, "$top"), "root", Plist::uid(0)); }},
        {"$objects dict", [](const Parts& p) { put(p.top, "$objects", Plist::dict()); }},
        {"no $class", [](const Parts& p) { plist_dict_remove_item(p.object, "$class"); }},
        {"$class 0", [](const Parts& p) { put(p.object, "$class", Plist::uid(0)); }},
        {"$class out of range", [](const Parts& p) { put(p.object, "$class", Plist::uid(3)); }},
        {"$class integer", [](const Parts& p) { put(p.object, "$class", Plist::integer(2)); }},
        {"class record a string",
         [](const Parts& p) { plist_array_set_item(p.objects, plist_new_string("Sample"), 2); }},
        {"no $classname",
         [](const Parts& p) { plist_dict_remove_item(p.classRecord, "$classname"); }},
        {"$classname data",
         [](const Parts& p) { put(p.classRecord, "$classname", Plist::data("S", 1)); }},
    };
    // Refusal shows as a null reader at opening time, before any value is decoded.
    for (const auto& c : cases) EXPECT_FALSE(open(edited(c.edit))) << c.what;

    // Neither $archiver nor $classes is needed, and objects may sit anywhere.
    const auto moved = open(edited([](const Parts& p) {
        plist_dict_remove_item(p.top, "$archiver");
        plist_dict_remove_item(Plist::at(p.objects, 2), "$classes");
        // The copy must be taken before slot 1 is overwritten below, since that frees the
        // original. It lands at index 3, and its "$class" still refers to the record in slot 2.
        plist_array_append_item(p.objects, plist_copy(Plist::at(p.objects, 1)));
        put(Plist::item(p.top, "$top"), "root", Plist::uid(3));
        // With a string in the old slot, a reader that assumed the root sits at index 1 would fail
        // here.
        plist_array_set_item(p.objects, plist_new_string("unreferenced"), 1);
    }));
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->rootClassName(), "Sample");
    EXPECT_EQ(moved->decodeInt("count"), -7);
}

}  // namespace
}  // namespace pucklane
