#pragma once

#include <optional>
#include <string>
#include <vector>

#include "net/InviteLink.h"

namespace pucklane {

// The desktop game's command line, read from a table of options: each row
// a name, whether it takes a value, and what it sets.
struct LaunchOptions {
    std::optional<std::string> server;        // --server URL
    std::optional<InviteLink::Invite> join;   // --join LINK (or a room name)
    std::optional<InviteLink::Invite> watch;  // --watch LINK
    bool help = false;                        // --help, -h
    bool version = false;                     // --version
    std::string error;                        // set when the line can't be used

    struct Option {
        const char* name;
        const char* value;  // what the value is, for messages; null: takes none
        const char* help;
        // Takes the value in; false (with `error` set) when it won't do.
        bool (*apply)(LaunchOptions& options, const std::string& value);
    };
    static const std::vector<Option>& table();

    // argv[1..]: "--name value" or "--name=value".
    static LaunchOptions parse(int argc, const char* const* argv);
    // What --help prints.
    static std::string usage();
};

}  // namespace pucklane
