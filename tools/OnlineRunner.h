#pragma once

#include <string>

#include "net/Protocol.h"

namespace pucklane {

// Whether the command line asks for an online run (--online).
bool isOnlineRun(int argc, char** argv);
// pucklane-sim --online ...: one seat of a room through a server, or the
// load mode (--rooms N) that plays many rooms, both seats each. Returns the
// exit status.
int runOnline(int argc, char** argv);
// The trace line of a room's event, as a local run prints its throws, rounds
// and matches; empty for other events.
std::string traceLine(const net::Event& e);

// The online run's usage lines and its options' help, for pucklane-sim --help.
std::string onlineUsage();

}  // namespace pucklane
