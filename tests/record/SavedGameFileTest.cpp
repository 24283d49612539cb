#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "record/AtomicFile.h"
#include "record/GameInfo.h"
#include "record/Plist.h"
#include "record/SavedGameFile.h"
#include "tests/record/NoFileOverride.h"
#include "tests/record/SharedFixtures.h"
#include "tests/record/TempDir.h"

namespace pucklane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Bits tell -0.0 from 0.0, and a NaN matches itself along with its payload. With == the first pair
// would pass and the second would fail.
std::uint64_t bitsOf(double d) {
    std::uint64_t b = 0;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

double fromBits(std::uint64_t b) {
    double d = 0;
    std::memcpy(&d, &b, sizeof d);
    return d;
}

void expectSameRecord(const GameInfo& a, const GameInfo& b) {
    EXPECT_EQ(a.isRedComputer(), b.isRedComputer());
    EXPECT_EQ(a.isBlueComputer(), b.isBlueComputer());
    EXPECT_EQ(bitsOf(a.aiDifficulty()), bitsOf(b.aiDifficulty()));
    EXPECT_EQ(a.bumpers(), b.bumpers());
    EXPECT_EQ(bitsOf(a.boardHeight()), bitsOf(b.boardHeight()));
    EXPECT_EQ(bitsOf(a.friction()), bitsOf(b.friction()));
    EXPECT_EQ(bitsOf(a.elasticity()), bitsOf(b.elasticity()));
    EXPECT_EQ(a.gamePoints(), b.gamePoints());
    EXPECT_EQ(a.soundOn(), b.soundOn());
    EXPECT_EQ(a.vibration(), b.vibration());
    EXPECT_EQ(a.reduceMotion(), b.reduceMotion());
    EXPECT_EQ(a.largerText(), b.largerText());
    EXPECT_EQ(a.aiChampion(), b.aiChampion());
    EXPECT_EQ(a.currentPuck(), b.currentPuck());
    EXPECT_EQ(a.blueStarts(), b.blueStarts());
    EXPECT_EQ(a.redScore(), b.redScore());
    EXPECT_EQ(a.blueScore(), b.blueScore());
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(bitsOf(a.getPuckX(i)), bitsOf(b.getPuckX(i))) << "x " << i;
        EXPECT_EQ(bitsOf(a.getPuckY(i)), bitsOf(b.getPuckY(i))) << "y " << i;
    }
}

// A match in progress with values that catch swapped fields, lost bits and
// wrong integer widths.
std::unique_ptr<GameInfo> midMatch() {
    auto r = std::make_unique<GameInfo>();
    r->setIsRedComputer(false);
    r->setIsBlueComputer(true);
    r->setAiDifficulty(0.123456789);
    r->setBumpers(true);
    r->setBoardHeight(0.0);
    r->setFriction(-0.0);
    r->setElasticity(5e-324);
    r->setGamePoints(11);
    r->setSoundOn(false);
    r->setVibration(true);
    r->setReduceMotion(true);
    r->setLargerText(true);
    r->setAiChampion(true);
    r->setCurrentPuck(-1);
    r->setBlueStarts(true);
    r->setBlueScore(300);
    r->setRedScore(999);
    const double xs[8] = {0.5, -1.0, static_cast<double>(0.1f), 1.0 / 3, 0.0, -1.0, 0.9, 3e38};
    for (int i = 0; i < 8; ++i) {
        r->setPuckX(i, xs[i]);
        r->setPuckY(i, 5.5 - i * 0.7);
    }
    r->setPuckY(5, fromBits(0x7FF8000000000123));  // out of play: a NaN with a payload stays
    return r;
}

Bytes archiveOf(const GameInfo& info) {
    return SavedGameFile::encode(info);
}

std::unique_ptr<GameInfo> read(const Bytes& b) {
    return SavedGameFile::decode(b.data(), b.size());
}

std::unique_ptr<GameInfo> readFile(const std::string& path) {
    return SavedGameFile(path).read();
}

bool writeFile(const GameInfo& r, const std::string& path) {
    return SavedGameFile(path).write(r);
}

// A fresh record's archive with the root object's dictionary edited.
Bytes editedArchive(const std::function<void(plist_t)>& edit) {
    const Bytes b = archiveOf(*GameInfo::withDefaults());
    Plist archive = Plist::fromBinary(b.data(), b.size());
    // Index 1 of $objects is the root object. The callback gets a borrowed node of this tree and
    // must not keep or free it.
    edit(Plist::at(Plist::item(archive.node(), "$objects"), 1));
    return archive.toBinary();
}

// The dictionary takes ownership of what it is handed, so it gets a copy; an existing value under
// the key is replaced.
void put(plist_t dict, const char* key, const Plist& value) {
    plist_dict_set_item(dict, key, plist_copy(value.node()));
}

// A file that can't be opened reads as empty here, with no error. The tests compare with contents
// that aren't empty, so a missing file still shows.
Bytes fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::string& path, const Bytes& b) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// The order is whatever the file system gives, so callers compare a single name, sort first or
// look at the count.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        names.push_back(e.path().filename().string());
    }
    return names;
}

TEST(SavedGameFile, RoundTripKeepsEveryFieldBitForBit) {
    TempDir dir;
    const std::unique_ptr<GameInfo> records[] = {GameInfo::withDefaults(), midMatch()};
    for (const auto& r : records) {
        const auto fromBytes = read(archiveOf(*r));
        ASSERT_TRUE(fromBytes);
        expectSameRecord(*fromBytes, *r);

        // Both rounds use the same path, so the second write also replaces an existing file.
        ASSERT_TRUE(writeFile(*r, dir.file("game.data")));
        const auto fromFile = readFile(dir.file("game.data"));
        ASSERT_TRUE(fromFile);
        expectSameRecord(*fromFile, *r);
    }
}

// The marker is compared whole, in order and length: the same bytes reversed, one too few or one
// too many are all refused.
TEST(SavedGameFile, MarkerMustBeTheFourByteWord) {
    const struct {
        const char* what;
        std::optional<Bytes> marker;
        bool usable;
    } cases[] = {
        {"EF BE AD DE", Bytes{0xEF, 0xBE, 0xAD, 0xDE}, true},
        {"other word", Bytes{0xDE, 0xAD, 0xBE, 0xEF}, false},
        {"3 bytes", Bytes{0xEF, 0xBE, 0xAD}, false},
        {"5 bytes", Bytes{0xEF, 0xBE, 0xAD, 0xDE, 0x00}, false},
        {"absent", std::nullopt, false},
    };
    for (const auto& c : cases) {
        const Bytes b = editedArchive([&](plist_t object) {
            // The key is removed first, so that the case without a marker really has none.
            plist_dict_remove_item(object, "$0");
            if (c.marker) put(object, "$0", Plist::data(c.marker->data(), c.marker->size()));
        });
        EXPECT_EQ(read(b) != nullptr, c.usable) << c.what;
    }
    // Only the first key-less value is the marker.
    EXPECT_FALSE(read(editedArchive([](plist_t object) {
        // The right bytes under "$1" don't help when "$0" holds others, since the first key-less
        // read returns "$0".
        put(object, "$1", Plist::data("\xEF\xBE\xAD\xDE", 4));
        put(object, "$0", Plist::data("\x00\x00\x00\x00", 4));
    })));
}

TEST(SavedGameFile, ValuesOfTheWrongKindMakeTheFileUnusable) {
    // Eight doubles take 64 bytes, so 63 is the longest array that is still too short.
    const Bytes x63(63, 0);
    // No value is converted, not even integer 0 for a double or integer 1 for a flag. Scores must
    // fit 32 signed bits, and both ends are tried one step too far.
    const struct {
        const char* key;
        std::optional<Plist> value;  // nullopt: the key is removed
    } cases[] = {
        {"isRedComputer", Plist::integer(1)},
        {"bumpers", Plist::data("\x01", 1)},
        {"aiDifficulty", Plist::integer(0)},
        {"elasticity", Plist::boolean(true)},
        {"gamePoints", Plist::real(21.0)},
        {"currentPuck", Plist::boolean(false)},
        {"blueStarts", Plist::uid(1)},
        {"blueScore", Plist::integer(2147483648)},
        {"redScore", Plist::integer(-2147483649)},
        {"puckXs", Plist::string("0123456789")},
        {"puckXs", Plist::data(x63.data(), x63.size())},
        {"puckYs", Plist::data(x63.data(), x63.size())},
        {"puckXs", std::nullopt},
        {"puckYs", std::nullopt},
    };
    // For the last two cases the removal is the whole edit: the puck arrays are required, whereas
    // scalars may be absent, as the next test shows.
    for (const auto& c : cases) {
        const Bytes b = editedArchive([&](plist_t object) {
            plist_dict_remove_item(object, c.key);
            if (c.value) put(object, c.key, *c.value);
        });
        EXPECT_FALSE(read(b)) << c.key;
    }
}

TEST(SavedGameFile, AbsentScalarsReadAsTheDefaultsAndLongArraysAreCut) {
    Bytes x72(72, 0);
    x72[6] = 0xD0;  // 0.25 = 0x3FD0000000000000, little-endian
    x72[7] = 0x3F;
    const auto r = read(editedArchive([&](plist_t object) {
        put(object, "isRedComputer", Plist::boolean(false));
        put(object, "currentPuck", Plist::integer(2));
        put(object, "soundOn", Plist::boolean(false));
        put(object, "puckXs", Plist::data(x72.data(), x72.size()));
    }));
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->isRedComputer());
    EXPECT_EQ(r->currentPuck(), 2);
    EXPECT_FALSE(r->soundOn());

    // Files from before the sound setting, and files missing any other key,
    // read as the fresh record's values.
    const auto older = read(editedArchive([&](plist_t object) {
        put(object, "isRedComputer", Plist::boolean(false));
        for (const char* key : {"soundOn", "vibration", "reduceMotion", "largerText", "aiChampion",
                                "aiDifficulty", "gamePoints", "currentPuck"}) {
            plist_dict_remove_item(object, key);
        }
        put(object, "puckXs", Plist::data(x72.data(), x72.size()));
    }));
    ASSERT_TRUE(older);
    EXPECT_FALSE(older->isRedComputer());
    EXPECT_TRUE(older->soundOn());
    EXPECT_FALSE(older->vibration());
    EXPECT_FALSE(older->reduceMotion());
    EXPECT_FALSE(older->largerText());
    EXPECT_FALSE(older->aiChampion());
    EXPECT_EQ(older->aiDifficulty(), 0.3);
    EXPECT_EQ(older->gamePoints(), 21);
    EXPECT_EQ(older->currentPuck(), 8);
    EXPECT_EQ(older->getPuckX(0), 0.25);
    EXPECT_EQ(older->getPuckX(1), 0.0);
}

TEST(SavedGameFile, FilesThatAreNoRecordGiveNothing) {
    TempDir dir;
    const Bytes good = archiveOf(*midMatch());
    // Each proper prefix is tried, from no bytes up to all but the last.
    for (std::size_t n = 0; n < good.size(); ++n) {
        ASSERT_FALSE(read(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n))))
            << "truncated to " << n;
    }
    // A whole record under another class name.
    Plist other = Plist::fromBinary(good.data(), good.size());
    // Index 2 of $objects is the class record. The root object stays intact, so the name alone
    // causes the refusal.
    put(Plist::at(Plist::item(other.node(), "$objects"), 2), "$classname", Plist::string("Other"));
    EXPECT_FALSE(read(other.toBinary()));

    writeBytes(dir.file("text"), {'h', 'i', '\n'});
    EXPECT_FALSE(readFile(dir.file("text")));
    EXPECT_FALSE(readFile(dir.file("missing")));
    // A folder's path gives no record either, just like a missing file.
    EXPECT_FALSE(readFile(dir.path()));
}

TEST(SavedGameFile, ThePlatformsOwnArchiveIsNoRecord) {
    const auto fixture = platformArchiveFixture();
    if (!fixture) GTEST_SKIP() << kNoFixturesMessage;
    EXPECT_FALSE(read(*fixture));
}

TEST(SavedGameFile, WriteReplacesTheFileWholly) {
    TempDir dir;
    const std::string path = dir.file("game.data");
    // Filler of 5000 bytes: any of it left behind after the save breaks the byte comparison below.
    writeBytes(path, Bytes(5000, 'x'));
    ASSERT_TRUE(writeFile(*midMatch(), path));
    // This also relies on encode giving the same bytes for equal records, as midMatch builds a new
    // one on each call. The folder listing after it shows that no temporary stays behind.
    EXPECT_EQ(fileBytes(path), archiveOf(*midMatch()));
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"game.data"});
}

TEST(SavedGameFile, FailedWriteKeepsTheOldFile) {
    TempDir dir;
    const std::string path = dir.file("game.data");
    const Bytes old = archiveOf(*GameInfo::withDefaults());
    writeBytes(path, old);

    // The disk fills up part way: writes past 64 bytes fail.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = writeFile(*midMatch(), path);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(written);
    EXPECT_EQ(fileBytes(path), old);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"game.data"});

    // No temporary file can be made.
    EXPECT_FALSE(writeFile(*midMatch(), dir.file("no-such-folder/game.data")));
    {
        NoFileOverride asUser;  // root too
        ASSERT_TRUE(asUser.binding());
        ASSERT_EQ(chmod(dir.path().c_str(), 0500), 0);
        EXPECT_FALSE(writeFile(*midMatch(), path));
        chmod(dir.path().c_str(), 0700);
        EXPECT_EQ(fileBytes(path), old);
    }
}

// Each case a record that a sane match never writes; the load absorbs it.
TEST(SavedGameFile, AbsurdValuesAreAbsorbedAtLoad) {
    // The largest finite float, as a double. The value after it lies halfway between this and
    // 2^128, and the tie rounds up to infinity, which makes it the smallest double that a float
    // can't hold.
    const double floatMax = 3.4028234663852886e38;
    const double firstInfinite = 0x1.ffffffp127;  // rounds to infinity as a float
    const double nan = std::nan("");
    // Scores are clamped to 0 to 999 on load, so the two ends of the 32-bit range come out as 999
    // and 0.
    const struct {
        const char* what;
        std::function<void(plist_t)> edit;
        std::function<void(const GameInfo&)> check;
    } cases[] = {
        {"totals at the ends of 32 bits",
         [](plist_t o) {
             put(o, "blueScore", Plist::integer(2147483647));
             put(o, "redScore", Plist::integer(-2147483648LL));
         },
         [](const GameInfo& r) {
             EXPECT_EQ(r.blueScore(), 999);
             EXPECT_EQ(r.redScore(), 0);
         }},
        {"totals in range",
         [](plist_t o) {
             put(o, "blueScore", Plist::integer(999));
             put(o, "redScore", Plist::integer(20));
         },
         [](const GameInfo& r) {
             EXPECT_EQ(r.blueScore(), 999);
             EXPECT_EQ(r.redScore(), 20);
         }},
        {"a missing target", [](plist_t o) { plist_dict_remove_item(o, "gamePoints"); },
         [](const GameInfo& r) { EXPECT_EQ(r.gamePoints(), 21); }},
    };
    for (const auto& c : cases) {
        const auto r = read(editedArchive(c.edit));
        ASSERT_TRUE(r) << c.what;
        // The checks run inside callbacks, where a failure would otherwise not tell which case it
        // belongs to.
        SCOPED_TRACE(c.what);
        c.check(*r);
    }

    // Targets: as stored when 11 or 21, else the nearer (16 or less: 11).
    const struct {
        std::int64_t stored;
        int read;
    } targets[] = {{11, 11}, {21, 21}, {0, 11}, {16, 11},         {17, 21},
                   {-5, 11}, {40, 21}, {1, 11}, {2147483647, 21}, {-2147483648LL, 11}};
    for (const auto& t : targets) {
        const auto r =
            read(editedArchive([&](plist_t o) { put(o, "gamePoints", Plist::integer(t.stored)); }));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->gamePoints(), t.read) << t.stored;
    }

    // Places: a puck in play whose x or y a float cannot hold is out of play;
    // its y is kept. A puck already out of play is left as it is.
    const struct {
        double x, y;
        bool inPlay;
    } places[] = {
        {0.5, 2.0, true},         {floatMax, 1.0, true}, {0.5, -floatMax, true},
        {1e308, 2.0, false},      {0.5, 1e308, false},   {firstInfinite, 0.0, false},
        {nan, 1.0, false},        {0.5, nan, false},     {INFINITY, 1.0, false},
        {-INFINITY, 1e308, true},  // x < 0: out of play already, kept
    };
    for (const auto& p : places) {
        const auto r = read(editedArchive([&](plist_t o) {
            // Puck 3 alone carries the case; the others are out of play at y = 0. The doubles are
            // stored as they lie in memory, which is the file's byte order on a little-endian
            // machine.
            double xs[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
            double ys[8] = {};
            xs[3] = p.x;
            ys[3] = p.y;
            put(o, "puckXs", Plist::data(xs, sizeof xs));
            put(o, "puckYs", Plist::data(ys, sizeof ys));
        }));
        ASSERT_TRUE(r);
        // A case with inPlay false expects x to become -1.0 and y to keep its bits, NaN included.
        // The pair -INFINITY and 1e308 stays whole: an x below zero already means out of play, so
        // neither number is touched.
        EXPECT_EQ(bitsOf(r->getPuckX(3)), bitsOf(p.inPlay ? p.x : -1.0)) << p.x << " " << p.y;
        EXPECT_EQ(bitsOf(r->getPuckY(3)), bitsOf(p.y)) << p.x << " " << p.y;
    }
}

// Whatever is at the path, load returns at once (a FIFO without a writer
// must not block) and leaves it alone.
TEST(SavedGameFile, SpecialAndOversizedFilesAreRefusedWithoutBlocking) {
    TempDir dir;
    using Status = SavedGameFile::ReadStatus;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = dir.file("big");
    // One byte over the limit is refused for its size. The file of exactly kMaxSize bytes below
    // gets past that check and is refused for its content, so the limit itself is allowed.
    writeBytes(big, Bytes(SavedGameFile::kMaxSize + 1, 0));
    const std::string limit = dir.file("limit");
    writeBytes(limit, Bytes(SavedGameFile::kMaxSize, 0));
    const std::string folder = dir.file("folder");
    std::filesystem::create_directory(folder);
    const struct {
        std::string path;
        Status status;
    } cases[] = {
        {fifo, Status::NotRegularFile},   {"/dev/null", Status::NotRegularFile},
        {folder, Status::NotRegularFile}, {big, Status::TooLarge},
        {limit, Status::NotASavedGame},   {dir.file("none"), Status::Missing},
    };
    ::alarm(10);  // a blocked open ends the test here
    for (const auto& c : cases) {
        const SavedGameFile::ReadResult r = SavedGameFile(c.path).load();
        EXPECT_EQ(r.status, c.status) << c.path;
        EXPECT_FALSE(r.record) << c.path;
        // A missing file is the one refusal without a message; the other statuses must say what is
        // wrong.
        EXPECT_EQ(r.problem.empty(), c.status == Status::Missing) << c.path;
    }
    ::alarm(0);
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

TEST(SavedGameFile, WritesThroughSymlinksAndRefusesSpecialTargets) {
    TempDir dir;
    const Bytes saved = archiveOf(*midMatch());
    // A relative link from a subfolder, and a link to that link.
    std::filesystem::create_directory(dir.file("sub"));
    // A relative target counts from the folder the link is in, so this one means real.data in the
    // top folder. Resolving it against the working directory or the first link's folder would put
    // the save elsewhere.
    std::filesystem::create_symlink("../real.data", dir.file("sub/link"));
    std::filesystem::create_symlink(dir.file("sub/link"), dir.file("game.data"));
    ASSERT_TRUE(writeFile(*midMatch(), dir.file("game.data")));
    // Renaming a new file onto the path as given would replace the link itself. Both links must
    // survive and the data must arrive in real.data, which didn't exist before.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("game.data")));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("sub/link")));
    EXPECT_EQ(fileBytes(dir.file("real.data")), saved);

    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(dir.file("folder"));
    std::filesystem::create_symlink("/dev/null", dir.file("device"));
    // Two links that point at each other: following them has to end with an error, not go round
    // forever.
    std::filesystem::create_symlink("loop2", dir.file("loop1"));
    std::filesystem::create_symlink("loop1", dir.file("loop2"));
    for (const char* name : {"fifo", "folder", "device", "loop1"}) {
        std::string error;
        EXPECT_FALSE(SavedGameFile(dir.file(name)).write(*midMatch(), &error)) << name;
        EXPECT_FALSE(error.empty()) << name;
    }
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("folder")));
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
    // The eight are sub, real.data, game.data, fifo, folder, device, loop1 and loop2. The
    // subfolder is checked too, as a temporary could have been made next to either link.
    EXPECT_EQ(namesIn(dir.path()).size(), 8u);  // no temporary left anywhere
    EXPECT_EQ(namesIn(dir.file("sub")).size(), 1u);
}

TEST(SavedGameFile, AStaleTemporaryIsRemovedAndAnUnreadableSaveKept) {
    TempDir dir;
    const std::string path = dir.file("game.data");
    // Left by a save that was killed; beside it, files that are not ours.
    writeBytes(AtomicFile::temporaryPrefix(path) + "Ab12cD", Bytes(100, 'x'));
    writeBytes(path + ".tmp", Bytes(3, 'u'));
    // This name starts like a temporary but has seven characters after the prefix, where the one
    // that gets removed has six. The sweep must compare the whole form of the name, not just its
    // start.
    writeBytes(AtomicFile::temporaryPrefix(path) + "notours", Bytes(3, 'u'));
    ASSERT_TRUE(writeFile(*midMatch(), path));
    std::vector<std::string> names = namesIn(dir.path());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"game.data", "game.data.saving-notours", "game.data.tmp"}));
    EXPECT_EQ(fileBytes(path + ".tmp"), Bytes(3, 'u'));

    const SavedGameFile file(path);
    // An earlier unreadable save is already there, and the newer one takes its place. The path
    // itself is then free for the next save.
    writeBytes(file.unreadablePath(), {'o', 'l', 'd'});
    writeBytes(path, {'n', 'e', 'w'});
    ASSERT_TRUE(file.keepAsUnreadable());
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(fileBytes(file.unreadablePath()), (Bytes{'n', 'e', 'w'}));
}

// Saves killed at any moment, one writer or several at once on the one file,
// leave the old file or a new one, whole, and at most one temporary beside
// it; no writer's save fails for another's.
TEST(SavedGameFile, KillsDuringSavesTearNothing) {
    TempDir dir;
    const std::string path = dir.file("game.data");
    auto a = midMatch();
    auto b = GameInfo::withDefaults();
    // The two records encode differently, so the file can be checked against both. They are
    // encoded before any child exists and compared as whole files.
    const Bytes bytesA = archiveOf(*a);
    const Bytes bytesB = archiveOf(*b);
    ASSERT_TRUE(writeFile(*a, path));
    // A fixed seed repeats the same delays on each run, though where in a save a kill lands still
    // depends on the scheduler.
    std::mt19937 random(20261218);
    for (const int writers : {1, 2, 4}) {
        for (int kill = 0; kill < 100; ++kill) {
            std::vector<pid_t> children;
            for (int w = 0; w < writers; ++w) {
                const pid_t child = ::fork();
                ASSERT_GE(child, 0);
                if (child == 0) {
                    const SavedGameFile file(path);
                    // Even rounds write b and odd ones a, so the contents keep changing and a mix
                    // of the two would match neither.
                    for (unsigned n = 0;; ++n) {
                        // A failed save ends the child with a normal exit, which the parent can
                        // tell from death by signal. _exit also skips the exit handlers and
                        // buffers inherited from the test program.
                        if (!file.write(n % 2 ? *a : *b)) ::_exit(3);
                    }
                }
                children.push_back(child);
            }
            // Waits of 0 to 2999 microseconds spread the kills from before the first save to
            // somewhere in a later one.
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
            for (const pid_t child : children) {
                ::kill(child, SIGKILL);
                int status = 0;
                ::waitpid(child, &status, 0);
                // Killing a child that has already exited does nothing, and waitpid still reports
                // its own exit. A failed save is therefore not hidden by the signal.
                ASSERT_TRUE(WIFSIGNALED(status)) << writers << " writers: a save failed";
            }
            // By now all writers have been waited for, so nothing can change the file or the
            // folder while they are examined.
            const Bytes now = fileBytes(path);
            ASSERT_TRUE(now == bytesA || now == bytesB)
                << "torn after kill " << kill << " of " << writers << " writers";
            const auto names = namesIn(dir.path());
            // Two names are game.data and one leftover. The folder is shared by all 300 rounds, so
            // later saves must remove what killed ones left, or the count would keep growing.
            ASSERT_LE(names.size(), 2u) << "after kill " << kill << " of " << writers;
        }
    }
}

TEST(SavedGameFile, HowThePlayerThrowsIsKeptAndOlderFilesReadTheDefaults) {
    using Action = PlayControls::Action;
    TempDir dir;
    auto r = GameInfo::withDefaults();
    r->controls().setThrowByButtons(true);
    r->controls().setAimBySound(true);
    r->controls().setKey(Action::Stronger, 31);
    r->controls().setKey(Action::Throw, 2);
    ASSERT_TRUE(writeFile(*r, dir.file("game.data")));
    const auto back = readFile(dir.file("game.data"));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->controls() == r->controls());
    EXPECT_TRUE(*back == *r);

    // A file from before the choices, and one with key numbers no keyboard has.
    const PlayControls defaults;
    const auto older = read(editedArchive([](plist_t object) {
        for (const char* key : {"throwByButtons", "aimBySound", "keyStronger", "keyThrow"}) {
            plist_dict_remove_item(object, key);
        }
    }));
    ASSERT_TRUE(older);
    EXPECT_TRUE(older->controls() == defaults);
    const auto odd = read(editedArchive([](plist_t object) {
        put(object, "keyStronger", Plist::integer(-7));
        put(object, "keyThrow", Plist::integer(1 << 30));
    }));
    ASSERT_TRUE(odd);
    EXPECT_TRUE(odd->controls() == defaults);
}

}  // namespace
}  // namespace pucklane
