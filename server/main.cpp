// pucklane-server: the match server. See `man pucklane-server` and
// docs/protocol.md.

#include <sys/stat.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Server.h"

#ifndef PUCKLANE_WEB_DIR
#define PUCKLANE_WEB_DIR ""
#endif

namespace {

constexpr const char* kUsage =
    "usage: pucklane-server [options]\n"
    "  --bind ADDR               address to listen on (default 127.0.0.1)\n"
    "  --port N                  port (default 8080; 0: any free one)\n"
    "  --web DIR                 the page's folder (default: the installed page, if any)\n"
    "  --db FILE                 the rooms' database (default: under the XDG state home)\n"
    "  --tls-cert FILE --tls-key FILE\n"
    "                            serve HTTPS and wss:// with this certificate and key\n"
    "  --per-address-limit N     sockets from one address (default 64)\n"
    "  --room-cap N              rooms held at most (default 100000)\n"
    "  --handshake-timeout S     seconds for a request, upgrade or hello (default 10)\n"
    "  --export ROOM FILE        write the room's match as a saved game and exit\n";

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "pucklane-server: %s\n%s", message.c_str(), kUsage);
    std::exit(2);
}

long parseNumber(const std::string& option, const char* text, long lo, long hi) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < lo || v > hi) {
        fail(option + " takes a whole number from " + std::to_string(lo) + " to " +
             std::to_string(hi) + ", not '" + text + "'");
    }
    return v;
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// $XDG_STATE_HOME/pucklane/server.db, else ~/.local/state/pucklane/server.db;
// the folders are made as needed.
std::string defaultDatabase() {
    std::string base;
    if (const char* x = std::getenv("XDG_STATE_HOME"); x != nullptr && x[0] == '/') {
        base = x;
    } else if (const char* h = std::getenv("HOME"); h != nullptr && h[0] != '\0') {
        base = std::string(h) + "/.local/state";
    } else {
        base = ".";
    }
    std::string dir;
    for (std::size_t i = 0; i <= base.size(); ++i) {
        if (i == base.size() || (base[i] == '/' && i > 0)) {
            dir = base.substr(0, i);
            mkdir(dir.c_str(), 0700);
        }
    }
    dir = base + "/pucklane";
    mkdir(dir.c_str(), 0700);
    return dir + "/server.db";
}

}  // namespace

int main(int argc, char** argv) {
    pucklane::server::Server::Options options;
    std::string exportRoom;
    std::string exportFile;
    bool webGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (i + 1 >= argc)
            fail(arg + (arg.rfind("--", 0) == 0 ? " needs a value" : ": unexpected"));
        const char* value = argv[++i];
        if (arg == "--bind") {
            options.bind = value;
        } else if (arg == "--port") {
            options.port = static_cast<unsigned short>(parseNumber(arg, value, 0, 65535));
        } else if (arg == "--web") {
            options.web = value;
            webGiven = true;
        } else if (arg == "--db") {
            options.db = value;
        } else if (arg == "--tls-cert") {
            options.tlsCert = value;
        } else if (arg == "--tls-key") {
            options.tlsKey = value;
        } else if (arg == "--per-address-limit") {
            options.perAddressLimit = static_cast<int>(parseNumber(arg, value, 1, 1000000));
        } else if (arg == "--room-cap") {
            options.roomCap = parseNumber(arg, value, 1, 1000000000);
        } else if (arg == "--handshake-timeout") {
            options.handshakeTimeout = static_cast<int>(parseNumber(arg, value, 1, 3600));
        } else if (arg == "--export") {
            if (i + 1 >= argc) fail("--export needs ROOM and FILE");
            exportRoom = value;
            exportFile = argv[++i];
        } else {
            fail("unknown option '" + arg + "'");
        }
    }
    if (options.tlsCert.empty() != options.tlsKey.empty()) {
        fail("--tls-cert and --tls-key go together");
    }
    if (webGiven && !isDirectory(options.web)) fail("--web: no folder " + options.web);
    if (!webGiven && isDirectory(PUCKLANE_WEB_DIR)) options.web = PUCKLANE_WEB_DIR;
    if (options.db.empty()) options.db = defaultDatabase();

    boost::asio::io_context ioc(1);
    pucklane::server::Server server(ioc, options);
    std::string error;
    if (!exportRoom.empty()) {
        if (!server.exportRoom(exportRoom, exportFile, error)) {
            std::fprintf(stderr, "pucklane-server: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    if (!server.start(error)) {
        std::fprintf(stderr, "pucklane-server: %s\n", error.c_str());
        return 1;
    }
    boost::asio::signal_set signals(ioc, SIGTERM, SIGINT);
    signals.async_wait([&](const boost::system::error_code& ec, int) {
        if (ec) return;
        std::fprintf(stderr, "pucklane-server: stopping\n");
        server.stop();
    });
    const bool v6 = options.bind.find(':') != std::string::npos;
    std::printf("listening on %s://%s%s%s:%u\n", server.tls() ? "https" : "http", v6 ? "[" : "",
                options.bind.c_str(), v6 ? "]" : "", static_cast<unsigned>(server.port()));
    std::fflush(stdout);
    std::signal(SIGPIPE, SIG_IGN);
    ioc.run();
    return 0;
}
