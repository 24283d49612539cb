/*
 * Turns a finished match's shot log into the JSON body that is sent to be shared, and reads the
 * log back from base64 text. Both directions go through the two converters below, three bytes to
 * four characters, so ShotLog's own encoding passes through unaltered. The last functions build
 * and take apart the link that names a shared replay by its id.
 */
#include "SharedReplay.h"

#include <cstdint>
#include <vector>

#include "Protocol.h"

namespace pucklane::net {

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string toBase64(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // The last group may hold one or two bytes, and n bytes give n + 1 characters before the
        // padding. The single byte 0xFF makes v 0xFF0000, whose top sextets are 63 and 48, so it
        // comes out as "/w==".
        const std::size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
        std::uint32_t v = static_cast<std::uint32_t>(bytes[i]) << 16;
        if (n > 1) v |= static_cast<std::uint32_t>(bytes[i + 1]) << 8;
        if (n > 2) v |= bytes[i + 2];
        for (std::size_t k = 0; k < 4; ++k) {
            out += k <= n ? kAlphabet[(v >> (18 - 6 * k)) & 0x3F] : '=';
        }
    }
    return out;
}

// Strict: padded, nothing outside the alphabet.
std::optional<std::vector<std::uint8_t>> fromBase64(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        std::uint32_t v = 0;
        int pad = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const char c = text[i + k];
            // Padding counts only in the last two places of the last group. Anywhere else '='
            // falls through to the alphabet search, which refuses it.
            if (c == '=' && i + 4 == text.size() && k >= 2) {
                ++pad;
                v <<= 6;
                continue;
            }
            const std::size_t at = kAlphabet.find(c);
            // The pad test refuses a letter after padding, as in "AA=A".
            if (at == std::string_view::npos || pad > 0) return std::nullopt;
            v = (v << 6) | static_cast<std::uint32_t>(at);
        }
        out.push_back(static_cast<std::uint8_t>(v >> 16));
        if (pad < 2) out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
        if (pad < 1) out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    }
    return out;
}

}  // namespace

std::string sharedReplayBody(const ShotLog& log) {
    // Base64 needs no escaping in a JSON string.
    return "{\"version\":" + std::to_string(kSharedReplayVersion) + ",\"log\":\"" +
           toBase64(log.encode()) + "\"}";
}

// `problem` is written only on failure. Empty text passes the base64 step as zero bytes, which
// leaves the verdict to decode.
std::optional<ShotLog> readSharedLog(std::string_view base64, std::string& problem) {
    const auto bytes = fromBase64(base64);
    if (!bytes) {
        problem = "no log in base64";
        return std::nullopt;
    }
    ShotLog log;
    std::string why;
    if (log.decode(bytes->data(), bytes->size(), &why) != ShotLog::DecodeStatus::Ok) {
        problem = "the log can't be read: " + why;
        return std::nullopt;
    }
    return log;
}

std::string replayLink(const std::string& server, const std::string& id) {
    return server + "/#replay=" + id;
}

bool isReplayId(std::string_view id) {
    // Named as rooms are.
    return id.size() == kRoomNameLength &&
           id.find_first_not_of(kRoomAlphabet) == std::string_view::npos;
}

std::optional<std::string> replayInFragment(std::string_view fragment) {
    constexpr std::string_view key = "#replay=";
    if (fragment.substr(0, key.size()) != key) return std::nullopt;
    // Reached only once the key has matched, so the fragment is at least that long and substr
    // can't throw.
    const std::string_view id = fragment.substr(key.size());
    if (!isReplayId(id)) return std::nullopt;
    return std::string(id);
}

}  // namespace pucklane::net
