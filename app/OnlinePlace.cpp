#include "app/OnlinePlace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
// The list of seats: a line each, at most this many.
constexpr std::size_t kMaxSeats = 100;
constexpr std::size_t kMaxSeatsBytes = kMaxSeats * 320;

#ifdef __EMSCRIPTEN__
// The page keeps these in its local storage, written at once: its files
// reach the browser's storage only now and then, and a reload right after
// joining must find the seat.
std::string storageKey(const std::string& path) {
    // "saves/seat" becomes "pucklane.seat". Without a slash, rfind gives npos, npos + 1 wraps to
    // 0, and the whole path is used.
    return "pucklane." + path.substr(path.rfind('/') + 1);
}
#endif

std::vector<std::string> readLines(const std::string& path, std::size_t maxBytes = kMaxBytes) {
    std::vector<std::string> lines;
    std::vector<char> buf(maxBytes + 1);
#ifdef __EMSCRIPTEN__
    // clang-format off
    const int got = EM_ASM_INT({
        var v = null;
        try { v = localStorage.getItem(UTF8ToString($0)); } catch (e) {}
        if (v === null || lengthBytesUTF8(v) > $2) return -1;
        stringToUTF8(v, $1, $2 + 1);
        return lengthBytesUTF8(v);
    }, storageKey(path).c_str(), buf.data(), static_cast<int>(maxBytes));
    // clang-format on
    if (got < 0) return lines;
    const std::size_t n = static_cast<std::size_t>(got);
#else
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) return lines;
    const std::size_t n = std::fread(buf.data(), 1, buf.size(), in);
    std::fclose(in);
#endif
    if (n > maxBytes) return lines;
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

// Accepts 1 to 128 letters, digits, dashes or underscores. A newline in a token would break the
// seat file's one value per line.
bool isToken(const std::string& s) {
    if (s.empty() || s.size() > 128) return false;
    for (char c : s) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
    }
    return true;
}

// A whole number in lo..hi, or nothing.
std::optional<std::int64_t> wholeNumber(const std::string& s, std::int64_t lo, std::int64_t hi) {
    if (s.empty() || s.size() > 19) return std::nullopt;
    char* end = nullptr;
    const long long v = std::strtoll(s.c_str(), &end, 10);
    if (*end != '\0' || v < lo || v > hi) return std::nullopt;
    return v;
}

std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < line.size()) {
        const std::size_t j = line.find(' ', i);
        const std::size_t end = j == std::string::npos ? line.size() : j;
        out.push_back(line.substr(i, end - i));
        i = end + 1;
    }
    return out;
}

// "SERVER ROOM SIDE TOKEN SEEN SINCE BLUE RED TOTHROW LASTMOVE DEADLINE".
std::string seatLine(const OnlinePlace::Seat& s) {
    return s.server + " " + s.room + " " + (s.side == 1 ? "red" : "blue") + " " + s.token + " " +
           std::to_string(s.seen) + " " + std::to_string(s.since) + " " +
           std::to_string(s.blueTotal) + " " + std::to_string(s.redTotal) + " " +
           std::to_string(s.toThrow) + " " + std::to_string(s.lastMove) + " " +
           std::to_string(s.deadline);
}

std::optional<OnlinePlace::Seat> seatFrom(const std::string& line) {
    const std::vector<std::string> w = words(line);
    if (w.size() != 11) return std::nullopt;
    constexpr std::int64_t big = 1'000'000'000'000'000;
    const std::optional<std::string> server = InviteLink::parseServer(w[0]);
    const std::optional<std::string> room = InviteLink::parseRoomName(w[1]);
    if (!server || !room || (w[2] != "blue" && w[2] != "red") || !isToken(w[3])) {
        return std::nullopt;
    }
    const auto seen = wholeNumber(w[4], 0, big);
    const auto since = wholeNumber(w[5], 0, big);
    const auto blue = wholeNumber(w[6], 0, 1'000'000);
    const auto red = wholeNumber(w[7], 0, 1'000'000);
    const auto toThrow = wholeNumber(w[8], -1, 1);
    const auto lastMove = wholeNumber(w[9], 0, big);
    const auto deadline = wholeNumber(w[10], 0, big);
    if (!seen || !since || !blue || !red || !toThrow || !lastMove || !deadline) return std::nullopt;
    OnlinePlace::Seat s;
    s.server = *server;
    s.room = *room;
    s.side = w[2] == "red" ? 1 : 0;
    s.token = w[3];
    s.seen = *seen;
    s.since = *since;
    s.blueTotal = static_cast<int>(*blue);
    s.redTotal = static_cast<int>(*red);
    s.toThrow = static_cast<int>(*toThrow);
    s.lastMove = *lastMove;
    s.deadline = *deadline;
    return s;
}

// Servers compare as read back from the file.
bool sameRoom(const OnlinePlace::Seat& s, const std::string& server, const std::string& room) {
    return s.room == room && s.server == InviteLink::parseServer(server).value_or(server);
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
    // The result is not looked at, since a file that was never there is as good as forgotten.
    std::remove(seatPath().c_str());
}

std::vector<OnlinePlace::Seat> OnlinePlace::seats() const {
    std::vector<Seat> out;
    for (const std::string& line : readLines(seatsPath(), kMaxSeatsBytes)) {
        std::optional<Seat> s = seatFrom(line);
        if (!s) continue;
        bool dup = false;
        for (const Seat& o : out) dup = dup || sameRoom(o, s->server, s->room);
        if (!dup && out.size() < kMaxSeats) out.push_back(std::move(*s));
    }
    order(out);
    return out;
}

void OnlinePlace::order(std::vector<Seat>& seats) {
    std::stable_sort(seats.begin(), seats.end(), [](const Seat& a, const Seat& b) {
        const bool mineA = a.toThrow == a.side;
        const bool mineB = b.toThrow == b.side;
        if (mineA != mineB) return mineA;
        return a.since > b.since;
    });
}

bool OnlinePlace::keepSeat(const Seat& seat) const {
    std::vector<Seat> all = seats();
    bool replaced = false;
    for (Seat& s : all) {
        if (sameRoom(s, seat.server, seat.room)) {
            const std::int64_t since = s.since;
            s = seat;
            if (since != 0) s.since = since;  // listed from when it was first held
            replaced = true;
        }
    }
    if (!replaced) {
        // Full: the oldest seat goes to make room.
        if (all.size() >= kMaxSeats) {
            all.erase(std::min_element(all.begin(), all.end(), [](const Seat& a, const Seat& b) {
                return a.since < b.since;
            }));
        }
        all.push_back(seat);
    }
    std::string text;
    for (const Seat& s : all) text += seatLine(s) + "\n";
    return writeFile(seatsPath(), text);
}

bool OnlinePlace::dropSeat(const std::string& server, const std::string& room) const {
    std::string text;
    for (const Seat& s : seats()) {
        if (!sameRoom(s, server, room)) text += seatLine(s) + "\n";
    }
    return writeFile(seatsPath(), text);
}

}  // namespace pucklane
