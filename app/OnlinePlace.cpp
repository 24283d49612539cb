#include "app/OnlinePlace.h"

#include <cctype>
#include <cstdio>
#include <utility>
#include <vector>

#include "views/InviteLink.h"

namespace pucklane {

namespace {

// These files are a few lines; anything longer is not ours.
constexpr std::size_t kMaxBytes = 1024;

std::vector<std::string> readLines(const std::string& path) {
    std::vector<std::string> lines;
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) return lines;
    char buf[kMaxBytes + 1];
    const std::size_t n = std::fread(buf, 1, sizeof buf, in);
    std::fclose(in);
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
    const std::string temporary = path + ".new";
    std::FILE* out = std::fopen(temporary.c_str(), "wb");
    if (out == nullptr) return false;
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
    return seat;
}

bool OnlinePlace::rememberSeat(const Seat& seat) const {
    return writeFile(seatPath(), seat.server + "\n" + seat.room + "\n" +
                                     (seat.side == 1 ? "red" : "blue") + "\n" + seat.token + "\n");
}

void OnlinePlace::forgetSeat() const {
    std::remove(seatPath().c_str());
}

}  // namespace pucklane
