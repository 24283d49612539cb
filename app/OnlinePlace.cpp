#include "app/OnlinePlace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "net/InviteLink.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace pucklane {

namespace {

// These files are a few lines; anything longer is not ours.
constexpr std::size_t kMaxBytes = 1024;

#ifdef __EMSCRIPTEN__
// The page keeps these in its local storage, written at once: its files
// reach the browser's storage only now and then, and a reload right after
// joining must find the seat.
std::string storageKey(const std::string& path) {
    return "pucklane." + path.substr(path.rfind('/') + 1);
}
#endif

std::vector<std::string> readLines(const std::string& path) {
    std::vector<std::string> lines;
    char buf[kMaxBytes + 1];
#ifdef __EMSCRIPTEN__
    // clang-format off
    const int got = EM_ASM_INT({
        var v = null;
        try { v = localStorage.getItem(UTF8ToString($0)); } catch (e) {}
        if (v === null || lengthBytesUTF8(v) > $2) return -1;
        stringToUTF8(v, $1, $2 + 1);
        return lengthBytesUTF8(v);
    }, storageKey(path).c_str(), buf, static_cast<int>(kMaxBytes));
    // clang-format on
    if (got < 0) return lines;
    const std::size_t n = static_cast<std::size_t>(got);
#else
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) return lines;
    const std::size_t n = std::fread(buf, 1, sizeof buf, in);
    std::fclose(in);
#endif
    if (n > kMaxBytes) return lines;
    std::string line;
    for (std::size_t i = 0; i < n; ++i) {
        if (buf[i] == '\n') {
            lines.push_back(std::move(line));
            line.clear();
        } else if (buf[i] != '\r') {
            line.push_back(buf[i]);
        }
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

// Written aside and renamed over, so a crash leaves the old file or the new.
bool writeFile(const std::string& path, const std::string& text) {
#ifdef __EMSCRIPTEN__
    // clang-format off
    return EM_ASM_INT({
        try { localStorage.setItem(UTF8ToString($0), UTF8ToString($1)); return 1; } catch (e) { return 0; }
    }, storageKey(path).c_str(), text.c_str()) != 0;
    // clang-format on
#endif
    const std::string temporary = path + ".new";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    std::FILE* out = fd < 0 ? nullptr : ::fdopen(fd, "wb");
    if (out == nullptr) {
        if (fd >= 0) ::close(fd);
        return false;
    }
    ::fchmod(fd, 0600);  // a file left from before keeps its mode through O_TRUNC
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    if (std::fclose(out) != 0 || !written) {
        std::remove(temporary.c_str());
        return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

bool isToken(const std::string& s) {
    if (s.empty() || s.size() > 128) return false;
    for (char c : s) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
    }
    return true;
}

}  // namespace

OnlinePlace::OnlinePlace(std::string folder) : folder_(std::move(folder)) {}

std::optional<std::string> OnlinePlace::server() const {
    const std::vector<std::string> lines = readLines(serverPath());
    if (lines.empty()) return std::nullopt;
    return InviteLink::parseServer(lines[0]);
}

bool OnlinePlace::rememberServer(const std::string& server) const {
    return writeFile(serverPath(), server + "\n");
}

std::optional<OnlinePlace::Seat> OnlinePlace::seat() const {
    const std::vector<std::string> lines = readLines(seatPath());
    if (lines.size() < 4) return std::nullopt;
    Seat seat;
    const std::optional<std::string> server = InviteLink::parseServer(lines[0]);
    const std::optional<std::string> room = InviteLink::parseRoomName(lines[1]);
    if (!server || !room || (lines[2] != "blue" && lines[2] != "red") || !isToken(lines[3])) {
        return std::nullopt;
    }
    seat.server = *server;
    seat.room = *room;
    seat.side = lines[2] == "red" ? 1 : 0;
    seat.token = lines[3];
    if (lines.size() > 4) {
        // Older files have no fifth line; a bad one means nothing held.
        char* end = nullptr;
        const long long seen = std::strtoll(lines[4].c_str(), &end, 10);
        if (end != lines[4].c_str() && *end == '\0' && seen > 0) seat.seen = seen;
    }
    return seat;
}

bool OnlinePlace::rememberSeat(const Seat& seat) const {
    return writeFile(seatPath(), seat.server + "\n" + seat.room + "\n" +
                                     (seat.side == 1 ? "red" : "blue") + "\n" + seat.token + "\n" +
                                     std::to_string(seat.seen) + "\n");
}

void OnlinePlace::forgetSeat() const {
#ifdef __EMSCRIPTEN__
    // clang-format off
    EM_ASM({ try { localStorage.removeItem(UTF8ToString($0)); } catch (e) {} },
           storageKey(seatPath()).c_str());
    // clang-format on
#endif
    std::remove(seatPath().c_str());
}

}  // namespace pucklane
