#include "app/LaunchOptions.h"

#include <cstring>

namespace pucklane {

namespace {

bool applyServer(LaunchOptions& options, const std::string& value) {
    options.server = InviteLink::parseServer(value);
    if (!options.server) {
        options.error = "--server: not a server address (like http://192.168.1.20:8080): " + value;
    }
    return options.server.has_value();
}

bool applyJoin(LaunchOptions& options, const std::string& value) {
    options.join = InviteLink::parse(value);
    if (!options.join) {
        options.error = "--join: not an invite link or a room name: " + value;
    }
    return options.join.has_value();
}

}  // namespace

const std::vector<LaunchOptions::Option>& LaunchOptions::table() {
    static const std::vector<Option> options = {
        {"--server", "URL", "the match server for playing a friend (remembered)", applyServer},
        {"--join", "LINK", "join a friend's room: an invite link or the room's name", applyJoin},
    };
    return options;
}

LaunchOptions LaunchOptions::parse(int argc, const char* const* argv) {
    LaunchOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool hasValue = false;
        if (const std::size_t eq = arg.find('=');
            arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg.resize(eq);
            hasValue = true;
        }
        const Option* option = nullptr;
        for (const Option& o : table()) {
            if (arg == o.name) option = &o;
        }
        if (option == nullptr) {
            options.error = "unknown option: " + arg;
            return options;
        }
        if (option->value != nullptr && !hasValue) {
            if (i + 1 >= argc) {
                options.error = std::string(option->name) + " needs " + option->value;
                return options;
            }
            value = argv[++i];
        } else if (option->value == nullptr && hasValue) {
            options.error = std::string(option->name) + " takes no value";
            return options;
        }
        if (!option->apply(options, value)) return options;
    }
    // A room name alone needs a server to find it in.
    if (options.join && options.join->server.empty() && options.server) {
        options.join->server = *options.server;
    }
    return options;
}

}  // namespace pucklane
