#include "record/GameInfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#ifndef __EMSCRIPTEN__
#include <pwd.h>
#endif

#include "record/KeyedArchiver.h"
#include "record/KeyedUnarchiver.h"

namespace pucklane {

namespace {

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

std::array<std::uint8_t, kPuckBytes> packDoubles(const std::array<double, 8>& values) {
    std::array<std::uint8_t, kPuckBytes> out{};
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &values[i], sizeof bits);
        putLittleEndian(out.data() + 8 * i, bits, 8);
    }
    return out;
}

void unpackDoubles(const std::uint8_t* in, std::array<double, 8>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::uint64_t bits = getLittleEndian(in + 8 * i, 8);
        std::memcpy(&values[i], &bits, sizeof bits);
    }
}

// mkdir -p, each new folder private to the user.
void makeFolders(const std::string& path) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        ::mkdir(path.substr(0, slash).c_str(), 0700);
    }
    ::mkdir(path.c_str(), 0700);
}

#ifndef __EMSCRIPTEN__
std::string homeFolder() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    const passwd* pw = ::getpwuid(::getuid());
    if (pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
    return ".";
}
#endif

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
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    (void)path;
#endif
}

}  // namespace

std::unique_ptr<GameInfo> GameInfo::gameInfo;

GameInfo& GameInfo::getInstance() {
    if (!gameInfo) {
        gameInfo = readFromFile(getDataFilePath());
        if (!gameInfo) fillNewInstance();
    }
    return *gameInfo;
}

void GameInfo::fillNewInstance() {
    gameInfo = withDefaults();
}

std::unique_ptr<GameInfo> GameInfo::withDefaults() {
    auto info = std::make_unique<GameInfo>();
    info->setIsRedComputer(true);
    info->setIsBlueComputer(false);
    info->setAiDifficulty(0.3);
    info->setBumpers(false);
    info->setBoardHeight(1.0);
    info->setFriction(0.5);
    info->setElasticity(0.8);
    info->setGamePoints(21);
    info->setCurrentPuck(8);
    info->setBlueStarts(false);
    info->setBlueScore(0);
    info->setRedScore(0);
    for (int i = 0; i < 8; ++i) info->setPuckX(i, -1.0);  // every puck out of play; y stays 0.0
    return info;
}

std::string GameInfo::getDataFilePath() {
#ifdef __EMSCRIPTEN__
    // The browser build mounts its persistent store here.
    const std::string folder = "/persist/pucklane";
#else
    // A relative XDG_DATA_HOME is invalid and ignored.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const std::string base =
        xdg && xdg[0] == '/' ? std::string(xdg) : homeFolder() + "/.local/share";
    const std::string folder = base + "/pucklane";
#endif
    makeFolders(folder);
    return folder + "/" + DATA_PATH;
}

std::unique_ptr<GameInfo> GameInfo::readFromFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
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
    return readFromBytes(bytes.data(), bytes.size());
}

std::unique_ptr<GameInfo> GameInfo::readFromBytes(const std::uint8_t* bytes, std::size_t size) {
    const std::unique_ptr<KeyedUnarchiver> coder = KeyedUnarchiver::forReadingFrom(bytes, size);
    if (!coder || coder->rootClassName() != "GameInfo") return nullptr;
    return initWithCoder(*coder);
}

bool GameInfo::writeToFile(const std::string& path) const {
    KeyedArchiver coder("GameInfo");
    encodeWithCoder(coder);
    const std::vector<std::uint8_t> bytes = coder.archivedData();

    // Written beside the file and renamed over it, so that the old file stays
    // whole until the new one is complete on disk.
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    syncFolderOf(path);
    return true;
}

void GameInfo::save() const {
    (void)writeToFile(getDataFilePath());
}

void GameInfo::encodeWithCoder(KeyedArchiver& coder) const {
    std::uint8_t marker[4];
    putLittleEndian(marker, kMarker, 4);
    coder.encodeBytes(marker, sizeof marker);
    coder.encodeBool(isRedComputer_, "isRedComputer");
    coder.encodeBool(isBlueComputer_, "isBlueComputer");
    coder.encodeDouble(aiDifficulty_, "aiDifficulty");
    coder.encodeBool(bumpers_, "bumpers");
    coder.encodeDouble(boardHeight_, "boardHeight");
    coder.encodeDouble(friction_, "friction");
    coder.encodeDouble(elasticity_, "elasticity");
    coder.encodeInt(gamePoints_, "gamePoints");
    coder.encodeInt(currentPuck_, "currentPuck");
    coder.encodeBool(blueStarts_, "blueStarts");
    coder.encodeInt(blueScore_, "blueScore");
    coder.encodeInt(redScore_, "redScore");
    const auto xs = packDoubles(puckXs_);
    coder.encodeBytes(xs.data(), xs.size(), "puckXs");
    const auto ys = packDoubles(puckYs_);
    coder.encodeBytes(ys.data(), ys.size(), "puckYs");
}

std::unique_ptr<GameInfo> GameInfo::initWithCoder(KeyedUnarchiver& coder) {
    const auto marker = coder.decodeBytes();
    if (!marker || marker->size() != 4 || getLittleEndian(marker->data(), 4) != kMarker) {
        return nullptr;
    }
    auto info = std::make_unique<GameInfo>();
    info->isRedComputer_ = coder.decodeBool("isRedComputer");
    info->isBlueComputer_ = coder.decodeBool("isBlueComputer");
    info->aiDifficulty_ = coder.decodeDouble("aiDifficulty");
    info->bumpers_ = coder.decodeBool("bumpers");
    info->boardHeight_ = coder.decodeDouble("boardHeight");
    info->friction_ = coder.decodeDouble("friction");
    info->elasticity_ = coder.decodeDouble("elasticity");
    info->gamePoints_ = coder.decodeInt("gamePoints");
    info->currentPuck_ = coder.decodeInt("currentPuck");
    info->blueStarts_ = coder.decodeBool("blueStarts");
    info->blueScore_ = coder.decodeInt("blueScore");
    info->redScore_ = coder.decodeInt("redScore");
    // Each array needs all 64 bytes; a longer value is cut to them.
    const auto xs = coder.decodeBytes("puckXs");
    if (!xs || xs->size() < kPuckBytes) return nullptr;
    unpackDoubles(xs->data(), info->puckXs_);
    const auto ys = coder.decodeBytes("puckYs");
    if (!ys || ys->size() < kPuckBytes) return nullptr;
    unpackDoubles(ys->data(), info->puckYs_);
    if (coder.failed()) return nullptr;  // a value of the wrong kind or out of range
    return info;
}

}  // namespace pucklane
