#pragma once

#include <string>

namespace pucklane::server {

constexpr std::size_t kMaxReplayBytes = 64 * 1024;

// Why a shared replay's body is not a valid log of a finished match (the
// same rules as a room's, throw by throw); empty when it is.
std::string checkReplay(const std::string& body);

}  // namespace pucklane::server
