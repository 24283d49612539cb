#include "record/SavedGameFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

#include "record/AtomicFile.h"
#include "record/GameInfo.h"
#include "record/KeyedArchiver.h"
#include "record/KeyedUnarchiver.h"
#include "record/ShotLog.h"

namespace pucklane {

namespace {

constexpr const char* kClassName = "GameInfo";
constexpr std::uint32_t kMarker = 0xDEADBEEF;
constexpr std::size_t kPuckBytes = 8 * sizeof(double);
constexpr int kMaxTotal = 999;
constexpr const char* kShotLogKey = "shotLog";
constexpr int kMaxLinks = 40;  // as the system follows them

void putLittleEndian(std::uint8_t* out, std::uint64_t v, unsigned width) {
    for (unsigned i = 0; i < width; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint64_t getLittleEndian(const std::uint8_t* in, unsigned width) {
    std::uint64_t v = 0;
    for (unsigned i = width; i-- > 0;) v = (v << 8) | in[i];
    return v;
}

// Doubles as 8 little-endian bytes each; `get` reads slot i.
template <class Get>
std::array<std::uint8_t, kPuckBytes> packDoubles(Get get) {
    std::array<std::uint8_t, kPuckBytes> out{};
    for (int i = 0; i < 8; ++i) {
        const double value = get(i);
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        putLittleEndian(out.data() + 8 * i, bits, 8);
    }
    return out;
}

double unpackDouble(const std::uint8_t* in, int i) {
    const std::uint64_t bits = getLittleEndian(in + 8 * i, 8);
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The folder part of `path` with its trailing '/'; empty for a bare name.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file a save at `path` replaces: `path` itself, or where its chain of
// symlinks ends (the end need not exist yet). nullopt for a loop.
std::optional<std::string> followLinks(std::string path) {
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::vector<char> target(static_cast<std::size_t>(PATH_MAX) + 1);
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size() - 1);
        if (n < 0) return path;
        std::string next(target.data(), static_cast<std::size_t>(n));
        path = next.front() == '/' ? next : folderOf(path) + next;
    }
    return std::nullopt;
}

// Whether a float holds `d` as a finite value (round to nearest: anything
// from FLT_MAX plus half its last place up becomes infinite).
bool finiteAsFloat(double d) {
    return std::isfinite(d) && std::fabs(d) < 0x1.ffffffp127;
}

std::string describeErrno(const char* what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

SavedGameFile::ReadStatus statusOf(AtomicFile::ReadStatus status) {
    using Status = SavedGameFile::ReadStatus;
    switch (status) {
        case AtomicFile::ReadStatus::Read:
            return Status::Read;
        case AtomicFile::ReadStatus::Missing:
            return Status::Missing;
        case AtomicFile::ReadStatus::NotRegularFile:
            return Status::NotRegularFile;
        case AtomicFile::ReadStatus::TooLarge:
            return Status::TooLarge;
        case AtomicFile::ReadStatus::NotPermitted:
            return Status::NotPermitted;
        case AtomicFile::ReadStatus::NoFolder:
            return Status::NoFolder;
        case AtomicFile::ReadStatus::CannotRead:
            break;
    }
    return Status::CannotRead;
}

// What the player keeps beside the match and its settings: the aim guide's
// switch, the record of finished matches and how the player throws. Missing keys
// read as off and zero (and the keys as their defaults).
constexpr const char* kAimGuideKey = "aimGuide";

void encodeExtras(const GameInfo& r, KeyedArchiver& coder) {
    coder.encodeBool(r.aimGuide(), kAimGuideKey);
    r.results().encode(coder);
    r.controls().encode(coder);
}

void decodeExtras(KeyedUnarchiver& coder, GameInfo& r) {
    r.setAimGuide(coder.decodeBool(kAimGuideKey));
    r.results().decode(coder);
    r.controls().decode(coder);
}

}  // namespace

SavedGameFile::SavedGameFile(std::string path) : path_(std::move(path)) {}

SavedGameFile::ReadResult SavedGameFile::load() const {
    ReadResult result;
    AtomicFile::ReadResult file = AtomicFile::read(path_, kMaxSize, true);
    result.problem = std::move(file.problem);
    if (file.status != AtomicFile::ReadStatus::Read) {
        result.status = statusOf(file.status);
        if (result.status == ReadStatus::TooLarge) result.problem = "it is larger than 1 MB";
        return result;
    }
    result.record = decode(file.bytes.data(), file.bytes.size(), &result.logProblem);
    if (result.record) {
        result.status = ReadStatus::Read;
    } else {
        result.status = ReadStatus::NotASavedGame;
        result.problem = "it is not a saved game this version can read";
    }
    return result;
}

std::unique_ptr<GameInfo> SavedGameFile::read() const {
    return load().record;
}

bool SavedGameFile::write(const GameInfo& record, std::string* error) const {
    auto fail = [&](std::string why) {
        if (error != nullptr) *error = std::move(why);
        return false;
    };
    const std::optional<std::string> target = followLinks(path_);
    if (!target) return fail("too many levels of symbolic links");

    mode_t mode = 0600;
    struct stat st {};
    if (::lstat(target->c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return fail(*target + " exists and is not a regular file");
        mode = st.st_mode & 0777;
    } else if (errno != ENOENT) {
        return fail(describeErrno(target->c_str(), errno));
    }

    return AtomicFile::replace(*target, encode(record), mode, error);
}

bool SavedGameFile::keepAsUnreadable() const {
    return std::rename(path_.c_str(), unreadablePath().c_str()) == 0;
}

std::vector<std::uint8_t> SavedGameFile::encode(const GameInfo& r) {
    KeyedArchiver coder(kClassName);
    std::uint8_t marker[4];
    putLittleEndian(marker, kMarker, 4);
    coder.encodeBytes(marker, sizeof marker);
    for (const SettingField& f : GameInfo::settingFields()) {
        switch (f.kind) {
            case SettingField::Kind::Flag:
                coder.encodeBool(r.flag(f), f.key);
                break;
            case SettingField::Kind::Position:
                coder.encodeDouble(r.position(f), f.key);
                break;
            case SettingField::Kind::Target:
                coder.encodeInt(r.target(f), f.key);
                break;
        }
    }
    coder.encodeInt(r.currentPuck(), "currentPuck");
    coder.encodeBool(r.blueStarts(), "blueStarts");
    coder.encodeInt(r.blueScore(), "blueScore");
    coder.encodeInt(r.redScore(), "redScore");
    const auto xs = packDoubles([&](int i) { return r.getPuckX(i); });
    coder.encodeBytes(xs.data(), xs.size(), "puckXs");
    const auto ys = packDoubles([&](int i) { return r.getPuckY(i); });
    coder.encodeBytes(ys.data(), ys.size(), "puckYs");
    encodeExtras(r, coder);
    if (r.shotLog().started()) {
        const std::vector<std::uint8_t> log = r.shotLog().encode();
        coder.encodeBytes(log.data(), log.size(), kShotLogKey);
    }
    return coder.archivedData();
}

std::unique_ptr<GameInfo> SavedGameFile::decode(const std::uint8_t* bytes, std::size_t size,
                                                std::string* logProblem) {
    const std::unique_ptr<KeyedUnarchiver> coder = KeyedUnarchiver::forReadingFrom(bytes, size);
    if (!coder || coder->rootClassName() != kClassName) return nullptr;
    const auto marker = coder->decodeBytes();
    if (!marker || marker->size() != 4 || getLittleEndian(marker->data(), 4) != kMarker) {
        return nullptr;
    }
    // A key the file lacks keeps the fresh record's value.
    auto r = std::make_unique<GameInfo>();
    for (const SettingField& f : GameInfo::settingFields()) {
        if (!coder->containsValue(f.key)) continue;
        switch (f.kind) {
            case SettingField::Kind::Flag:
                r->setFlag(f, coder->decodeBool(f.key));
                break;
            case SettingField::Kind::Position:
                r->setPosition(f, coder->decodeDouble(f.key));
                break;
            case SettingField::Kind::Target: {
                // 11 and 21 as stored; anything else as the nearer of the
                // two, as the settings screen shows it.
                const int points = coder->decodeInt(f.key);
                r->setTarget(f, points == 11 || points == 21 ? points : points <= 16 ? 11 : 21);
                break;
            }
        }
    }
    if (coder->containsValue("currentPuck")) r->setCurrentPuck(coder->decodeInt("currentPuck"));
    if (coder->containsValue("blueStarts")) r->setBlueStarts(coder->decodeBool("blueStarts"));
    // No sane match reaches the clamp, which keeps the engine's sums in range.
    if (coder->containsValue("blueScore")) {
        r->setBlueScore(std::clamp(coder->decodeInt("blueScore"), 0, kMaxTotal));
    }
    if (coder->containsValue("redScore")) {
        r->setRedScore(std::clamp(coder->decodeInt("redScore"), 0, kMaxTotal));
    }
    // Each array needs all 64 bytes; a longer value is cut to them.
    const auto xs = coder->decodeBytes("puckXs");
    const auto ys = coder->decodeBytes("puckYs");
    if (!xs || xs->size() < kPuckBytes || !ys || ys->size() < kPuckBytes) return nullptr;
    for (int i = 0; i < 8; ++i) {
        const double x = unpackDouble(xs->data(), i);
        const double y = unpackDouble(ys->data(), i);
        // The engine keeps places in floats: a puck whose place a float
        // cannot hold is taken out of play (its y is then meaningless).
        const bool outOfPlay = x < 0.0;
        r->setPuckX(i, outOfPlay || (finiteAsFloat(x) && finiteAsFloat(y)) ? x : -1.0);
        r->setPuckY(i, y);
    }
    decodeExtras(*coder, *r);
    if (coder->failed()) return nullptr;  // a value of the wrong kind or out of range

    // A file without a log: the log starts with the next turn.
    if (coder->containsValue(kShotLogKey)) {
        const auto log = coder->decodeBytes(kShotLogKey);
        std::string why;
        ShotLog& shots = r->shotLog();
        const ShotLog::DecodeStatus status =
            log ? shots.decode(log->data(), log->size(), &why) : ShotLog::DecodeStatus::Damaged;
        if (status == ShotLog::DecodeStatus::TooLong) return nullptr;
        if (status == ShotLog::DecodeStatus::Damaged && why.empty()) why = "it is not a data value";
        if (status == ShotLog::DecodeStatus::Ok && !shots.fits(*r, &why)) shots.clear();
        if (!why.empty() && logProblem != nullptr) *logProblem = "its shot log was dropped: " + why;
    }
    return r;
}

}  // namespace pucklane
