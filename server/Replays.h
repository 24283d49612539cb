#pragma once

#include <optional>
#include <string>

#include "record/ShotLog.h"

namespace pucklane::server {

constexpr std::size_t kMaxReplayBytes = 64 * 1024;

// The log in a shared replay's body ({"version":1,"log":"<base64>"}), read
// strictly; nothing, with `problem` set, when it isn't one.
std::optional<ShotLog> readSharedReplay(const std::string& body, std::string& problem);

// Why a shared replay's body is not a valid log of a finished match (the
// same rules as a room's, throw by throw); empty when it is, and then
// `canonical`, when given, is the body written anew from the log as read:
// fields it doesn't know and bytes the log doesn't hold are left out.
std::string checkReplay(const std::string& body, std::string* canonical = nullptr);

}  // namespace pucklane::server
