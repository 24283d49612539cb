#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// A room's name, the one rule for it: 10 characters of an alphabet without
// look-alikes, read aloud in groups of 4, 4 and 2.
namespace pucklane::net {

constexpr std::size_t kRoomNameLength = 10;
constexpr std::string_view kRoomAlphabet = "23456789abcdefghjkmnpqrstuvwxyz";

inline bool isRoomName(std::string_view name) {
    if (name.size() != kRoomNameLength) return false;
    for (const char c : name) {
        if (kRoomAlphabet.find(c) == std::string_view::npos) return false;
    }
    return true;
}

// "k7m2-9xqa-pz": the name in groups that read aloud.
inline std::string spokenRoomName(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (i == 4 || i == 8) out += '-';
        out += name[i];
    }
    return out;
}

// A name as a person types it: any case, dashes and spaces anywhere.
inline std::optional<std::string> roomNameTyped(std::string_view typed) {
    std::string room;
    for (const char c : typed) {
        if (c == '-' || c == ' ') continue;
        const char l = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (room.size() == kRoomNameLength) return std::nullopt;
        room.push_back(l);
    }
    if (!isRoomName(room)) return std::nullopt;
    return room;
}

}  // namespace pucklane::net
