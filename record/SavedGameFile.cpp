#include "record/SavedGameFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "record/GameInfo.h"
#include "record/KeyedArchiver.h"
#include "record/KeyedUnarchiver.h"

namespace pucklane {

namespace {

constexpr const char* kClassName = "GameInfo";
constexpr std::uint32_t kMarker = 0xDEADBEEF;
constexpr std::size_t kPuckBytes = 8 * sizeof(double);
// A saved game is well under a kilobyte; anything this large is not one.
constexpr std::size_t kMaxFileSize = std::size_t{4} << 20;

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

bool writeAll(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Makes a completed rename survive a power cut.
void syncFolderOf(const std::string& path) {
#ifndef __EMSCRIPTEN__
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    (void)path;
#endif
}

}  // namespace

SavedGameFile::SavedGameFile(std::string path) : path_(std::move(path)) {}

std::unique_ptr<GameInfo> SavedGameFile::read() const {
    std::FILE* f = std::fopen(path_.c_str(), "rb");
    if (!f) return nullptr;
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[8192];
    std::size_t n = 0;
    while (bytes.size() <= kMaxFileSize && (n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    const bool readError = std::ferror(f) != 0;
    std::fclose(f);
    if (readError || bytes.size() > kMaxFileSize) return nullptr;
    return decode(bytes.data(), bytes.size());
}

bool SavedGameFile::write(const GameInfo& record) const {
    const std::vector<std::uint8_t> bytes = encode(record);

    // Written beside the file and renamed over it, so that the old file stays
    // whole until the new one is complete on disk.
    std::string temp = path_ + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && std::rename(temp.c_str(), path_.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    syncFolderOf(path_);
    return true;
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
    return coder.archivedData();
}

std::unique_ptr<GameInfo> SavedGameFile::decode(const std::uint8_t* bytes, std::size_t size) {
    const std::unique_ptr<KeyedUnarchiver> coder = KeyedUnarchiver::forReadingFrom(bytes, size);
    if (!coder || coder->rootClassName() != kClassName) return nullptr;
    const auto marker = coder->decodeBytes();
    if (!marker || marker->size() != 4 || getLittleEndian(marker->data(), 4) != kMarker) {
        return nullptr;
    }
    // A key the file lacks keeps the fresh record's value (files from before
    // a setting existed have no key for it).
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
            case SettingField::Kind::Target:
                r->setTarget(f, coder->decodeInt(f.key));
                break;
        }
    }
    if (coder->containsValue("currentPuck")) r->setCurrentPuck(coder->decodeInt("currentPuck"));
    if (coder->containsValue("blueStarts")) r->setBlueStarts(coder->decodeBool("blueStarts"));
    if (coder->containsValue("blueScore")) r->setBlueScore(coder->decodeInt("blueScore"));
    if (coder->containsValue("redScore")) r->setRedScore(coder->decodeInt("redScore"));
    // Each array needs all 64 bytes; a longer value is cut to them.
    const auto xs = coder->decodeBytes("puckXs");
    const auto ys = coder->decodeBytes("puckYs");
    if (!xs || xs->size() < kPuckBytes || !ys || ys->size() < kPuckBytes) return nullptr;
    for (int i = 0; i < 8; ++i) {
        r->setPuckX(i, unpackDouble(xs->data(), i));
        r->setPuckY(i, unpackDouble(ys->data(), i));
    }
    if (coder->failed()) return nullptr;  // a value of the wrong kind or out of range
    return r;
}

}  // namespace pucklane
