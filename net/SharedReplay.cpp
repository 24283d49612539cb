#include "SharedReplay.h"

#include <boost/json.hpp>
#include <cstdint>
#include <vector>

#include "Protocol.h"

namespace json = boost::json;

namespace pucklane::net {

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string toBase64(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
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
            if (c == '=' && i + 4 == text.size() && k >= 2) {
                ++pad;
                v <<= 6;
                continue;
            }
            const std::size_t at = kAlphabet.find(c);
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
    return json::serialize(
        json::object{{"version", kSharedReplayVersion}, {"log", toBase64(log.encode())}});
}

std::optional<ShotLog> readSharedReplay(std::string_view body, std::string& problem) {
    if (body.size() > kMaxSharedReplayBytes) {
        problem = "a replay is at most 64 KiB";
        return std::nullopt;
    }
    json::parse_options opts;
    opts.max_depth = 4;
    std::error_code ec;
    const json::value v = json::parse(body, ec, {}, opts);
    if (ec || !v.is_object()) {
        problem = "not a JSON object";
        return std::nullopt;
    }
    const json::object& o = v.as_object();
    const json::value* version = o.if_contains("version");
    if (version == nullptr || integerOf(*version) != kSharedReplayVersion) {
        problem = "unknown version";
        return std::nullopt;
    }
    const json::value* text = o.if_contains("log");
    const auto bytes = text != nullptr && text->is_string()
                           ? fromBase64(std::string_view(text->as_string()))
                           : std::nullopt;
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

std::optional<std::string> replayInFragment(std::string_view fragment) {
    constexpr std::string_view key = "#replay=";
    if (fragment.substr(0, key.size()) != key) return std::nullopt;
    std::string id(fragment.substr(key.size()));
    if (!isRoomName(id)) return std::nullopt;
    return id;
}

std::optional<std::string> replayIdIn(std::string_view answer) {
    std::error_code ec;
    const json::value v = json::parse(answer, ec);
    if (ec || !v.is_object()) return std::nullopt;
    const json::value* id = v.as_object().if_contains("id");
    if (id == nullptr || !id->is_string() || !isRoomName(std::string(id->as_string()))) {
        return std::nullopt;
    }
    return std::string(id->as_string());
}

}  // namespace pucklane::net
