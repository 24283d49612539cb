#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "record/ShotLog.h"

// A finished match shared through the server (docs/protocol.md, "Shared
// replays"): its shot log as the saved game holds it, base64 in a JSON
// object, and the link that plays it on the page.
namespace pucklane::net {

constexpr std::size_t kMaxSharedReplayBytes = 64 * 1024;
constexpr int kSharedReplayVersion = 1;

// {"version":1,"log":"<base64 of the log's saved form>"}
std::string sharedReplayBody(const ShotLog& log);
// The log from a body's "log" field; nothing (with `problem` set) when it
// can't be read. Whether the log plays as it says is the caller's to check.
// (Reading the JSON around it is the caller's too: the page has the
// browser's reader, and carries no JSON library of its own.)
std::optional<ShotLog> readSharedLog(std::string_view base64, std::string& problem);

// "https://host/#replay=ID" for the server's base address.
std::string replayLink(const std::string& server, const std::string& id);
// The replay named in a page address's fragment ("#replay=ID").
std::optional<std::string> replayInFragment(std::string_view fragment);
bool isReplayId(std::string_view id);

}  // namespace pucklane::net
