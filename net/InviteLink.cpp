#include "net/InviteLink.h"

#include <cctype>

#include "net/RoomName.h"

namespace pucklane::InviteLink {

namespace {

char lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (lower(s[i]) != prefix[i]) return false;
    }
    return true;
}

bool isHostChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-';
}

}  // namespace

std::optional<std::string> parseRoomName(std::string_view typed) {
    return net::roomNameTyped(trimmed(typed));
}

std::string formatRoomName(const std::string& room) {
    if (room.size() != net::kRoomNameLength) return room;
    return net::spokenRoomName(room);
}

std::optional<std::string> parseServer(std::string_view url) {
    url = trimmed(url);
    bool secure = false;
    if (startsWithNoCase(url, "https://") || startsWithNoCase(url, "wss://")) {
        secure = true;
        url.remove_prefix(url.find("//") + 2);
    } else if (startsWithNoCase(url, "http://") || startsWithNoCase(url, "ws://")) {
        url.remove_prefix(url.find("//") + 2);
    } else if (url.find("://") != std::string_view::npos) {
        return std::nullopt;  // another scheme
    }
    // The authority ends at the path, the query or the fragment.
    const std::size_t end = url.find_first_of("/?#");
    // The page's path (index.html) is not part of the server's address.
    std::string_view authority = url.substr(0, end);
    std::string host;
    std::string_view port;
    if (!authority.empty() && authority.front() == '[') {  // [IPv6]
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        for (char c : authority.substr(1, close - 1)) {
            if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') {
                return std::nullopt;
            }
            host.push_back(lower(c));
        }
        if (host.empty()) return std::nullopt;
        host = "[" + host + "]";
        authority.remove_prefix(close + 1);
        if (!authority.empty()) {
            if (authority.front() != ':') return std::nullopt;
            port = authority.substr(1);
        }
    } else {
        const std::size_t colon = authority.find(':');
        const std::string_view name = authority.substr(0, colon);
        if (name.empty() || name.size() > 253) return std::nullopt;
        for (char c : name) {
            if (!isHostChar(c)) return std::nullopt;
            host.push_back(lower(c));
        }
        if (colon != std::string_view::npos) port = authority.substr(colon + 1);
    }
    std::string result = (secure ? "https://" : "http://") + host;
    if (!port.empty() || authority.find(':') != std::string_view::npos) {
        if (port.empty() || port.size() > 5) return std::nullopt;
        unsigned value = 0;
        for (char c : port) {
            if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
            value = value * 10u + static_cast<unsigned>(c - '0');
        }
        if (value == 0 || value > 65535) return std::nullopt;
        if (value != (secure ? 443u : 80u)) result += ":" + std::to_string(value);
    }
    return result;
}

bool isSecure(const std::string& server) {
    return startsWithNoCase(server, "https://");
}

std::string link(const std::string& server, const std::string& room) {
    return server + "/#join=" + formatRoomName(room);
}

namespace {

// The room after `key` ("join=") among a fragment's '&'-joined parameters.
std::optional<std::string> roomAfter(std::string_view fragment, std::string_view key) {
    if (!fragment.empty() && fragment.front() == '#') fragment.remove_prefix(1);
    while (!fragment.empty()) {
        const std::size_t amp = fragment.find('&');
        const std::string_view part = fragment.substr(0, amp);
        if (startsWithNoCase(part, key)) return parseRoomName(part.substr(key.size()));
        if (amp == std::string_view::npos) break;
        fragment.remove_prefix(amp + 1);
    }
    return std::nullopt;
}

}  // namespace

std::string watchLink(const std::string& server, const std::string& room) {
    return server + "/#watch=" + formatRoomName(room);
}

std::optional<std::string> watchedRoomInFragment(std::string_view fragment) {
    return roomAfter(fragment, "watch=");
}

std::optional<std::string> playedRoomInFragment(std::string_view fragment) {
    return roomAfter(fragment, "play=");
}

std::optional<Invite> parseWatch(std::string_view text) {
    text = trimmed(text);
    const std::size_t hash = text.find('#');
    if (hash == std::string_view::npos) return std::nullopt;
    std::optional<std::string> room = roomAfter(text.substr(hash), "watch=");
    std::optional<std::string> server = parseServer(text.substr(0, hash));
    if (!room || !server) return std::nullopt;
    return Invite{*server, *room};
}

std::optional<std::string> roomInFragment(std::string_view fragment) {
    return roomAfter(fragment, "join=");
}

std::optional<Invite> parse(std::string_view text) {
    text = trimmed(text);
    if (std::optional<std::string> room = parseRoomName(text)) {
        return Invite{{}, *room};
    }
    const std::size_t hash = text.find('#');
    if (hash == std::string_view::npos) return std::nullopt;
    std::optional<std::string> room = roomInFragment(text.substr(hash));
    std::optional<std::string> server = parseServer(text.substr(0, hash));
    if (!room || !server) return std::nullopt;
    return Invite{*server, *room};
}

}  // namespace pucklane::InviteLink
