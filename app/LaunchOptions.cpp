#include "app/LaunchOptions.h"

#include "core/ArgParser.h"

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

bool applyWatch(LaunchOptions& options, const std::string& value) {
    options.watch = InviteLink::parseWatch(value);
    if (!options.watch) {
        options.error = "--watch: not a watch link (https://HOST/#watch=ROOM): " + value;
    }
    return options.watch.has_value();
}

}  // namespace

const std::vector<LaunchOptions::Option>& LaunchOptions::table() {
    static const std::vector<Option> options = {
        {"--server", "URL", "the match server for playing a friend (remembered)", applyServer},
        {"--join", "LINK", "join a friend's room: an invite link or the room's name", applyJoin},
        {"--watch", "LINK", "watch friends' match, read-only: a watch link", applyWatch},
    };
    return options;
}

namespace {

// The parser's rows: the program's own, then the table's.
void addOptions(ArgParser& args, LaunchOptions& options) {
    args.flag("--help", "this help (also -h)", [&options] { options.help = true; });
    args.flag("-h", "", [&options] { options.help = true; });
    args.flag("--version", "the game's version", [&options] { options.version = true; });
    for (const LaunchOptions::Option& o : LaunchOptions::table()) {
        auto apply = [&options, &o](const std::string& value) {
            return o.apply(options, value) ? std::string() : options.error;
        };
        if (o.value != nullptr) {
            args.option(o.name, o.value, o.help, apply);
        } else {
            args.flag(o.name, o.help, [apply] { apply(std::string()); });
        }
    }
}

}  // namespace

LaunchOptions LaunchOptions::parse(int argc, const char* const* argv) {
    LaunchOptions options;
    ArgParser args;
    addOptions(args, options);
    std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    if (!args.parse(words)) {
        options.error = args.error();
        return options;
    }
    // A room name alone needs a server to find it in.
    if (options.join && options.join->server.empty() && options.server) {
        options.join->server = *options.server;
    }
    return options;
}

std::string LaunchOptions::usage() {
    LaunchOptions scratch;
    ArgParser args;
    addOptions(args, scratch);
    return "usage: pucklane [options]\n" + args.help() +
           "The match is kept in $XDG_DATA_HOME/pucklane (by default ~/.local/share/pucklane).\n";
}

}  // namespace pucklane
