// pucklane-server: the match server. See `man pucklane-server` and
// docs/protocol.md.

#include <sys/stat.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "Server.h"
#include "core/ArgParser.h"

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
    "  --per-address-limit N     sockets from one address, idle ones too (default 64)\n"
    "  --address-message-rate N  WebSocket messages a second from one address (default 60)\n"
    "  --seat-message-rate N     messages a second from one seat, on any sockets (default 20)\n"
    "  --room-cap N              rooms held at most (default 100000)\n"
    "  --rooms-per-minute N      rooms one address may make a minute (default 10)\n"
    "  --rooms-per-address N     rooms one address may have made in 7 days (default 100)\n"
    "  --failed-joins-per-minute N\n"
    "                            joins and resumes finding no seat, per address (default 20)\n"
    "  --match-events N          events one match may run to (default 750)\n"
    "  --replays-per-day N       replays one address may share a day (default 50)\n"
    "  --metrics-bind ADDR:PORT  also serve /metrics alone here, outside the per-address\n"
    "                            limit (plain HTTP; 16 sockets at once)\n"
    "  --handshake-timeout S     seconds for a request, upgrade or hello (default 10)\n"
    "  --proxy-protocol          each connection starts with a PROXY protocol v2 header,\n"
    "                            whose client address the limits and logs use\n"
    "  --trusted-proxy ADDR      a proxy that may send it (repeatable); with\n"
    "                            --proxy-protocol, any other address is refused\n"
    "  --wal-limit-mb N          the database's -wal is emptied past N/2 MB, so stays\n"
    "                            under N (default 64)\n"
    "  --room-idle-days N        rooms untouched for N days go (default 30)\n"
    "  --watchers-per-room N     watchers one room may have (default 32)\n"
    "  --test-clock-scale N      for tests: turn limits pass N times faster\n"
    "  --push-contact URL        send Web Pushes to the page's players, naming this contact\n"
    "                            (mailto:... or https://...) to the push services\n"
    "  --push-timeout S          seconds for each step of a push (default 10)\n"
    "  --push-ca FILE            trust these certificates for push services too (tests)\n"
    "  --push-test-endpoints     push to loopback endpoints too (tests)\n"
    "  --export ROOM FILE        write the room's match as a saved game and exit\n";

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "pucklane-server: %s\n%s", message.c_str(), kUsage);
    std::exit(2);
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
    bool help = false;
    using Value = const std::string&;
    // A whole-number option's handler that sets `out` from a value in lo..hi.
    const auto number = [](const char* name, long long lo, long long hi, auto& out) {
        return [name, lo, hi, &out](Value v) {
            long long n = 0;
            std::string problem = pucklane::readWholeNumber(name, v, lo, hi, n);
            if (problem.empty()) out = static_cast<std::remove_reference_t<decltype(out)>>(n);
            return problem;
        };
    };
    const auto text = [](std::string& out) {
        return [&out](Value v) {
            out = v;
            return std::string();
        };
    };
    pucklane::ArgParser args;
    args.flag("--help", [&] { help = true; });
    args.flag("-h", [&] { help = true; });
    args.option("--bind", text(options.bind));
    args.option("--port", number("--port", 0, 65535, options.port));
    args.option("--web", [&](Value v) {
        options.web = v;
        webGiven = true;
        return std::string();
    });
    args.option("--db", text(options.db));
    args.option("--tls-cert", text(options.tlsCert));
    args.option("--tls-key", text(options.tlsKey));
    args.option("--per-address-limit",
                number("--per-address-limit", 1, 1000000, options.perAddressLimit));
    args.option("--room-cap", number("--room-cap", 1, 1000000000, options.roomCap));
    args.option("--address-message-rate",
                number("--address-message-rate", 1, 1000000, options.addressMessageRate));
    args.option("--seat-message-rate",
                number("--seat-message-rate", 1, 1000000, options.seatMessageRate));
    args.option("--rooms-per-minute",
                number("--rooms-per-minute", 1, 1000000, options.roomsPerMinute));
    args.option("--rooms-per-address",
                number("--rooms-per-address", 1, 1000000000, options.roomsPerAddress));
    args.option("--failed-joins-per-minute",
                number("--failed-joins-per-minute", 1, 1000000, options.failedJoinsPerMinute));
    // Fewer than a round's events would refuse every match's first throw.
    args.option("--match-events", number("--match-events", 20, 1000000, options.matchEvents));
    args.option("--replays-per-day",
                number("--replays-per-day", 1, 1000000000, options.replaysPerDay));
    args.option("--metrics-bind", text(options.metricsBind));
    args.option("--handshake-timeout",
                number("--handshake-timeout", 1, 3600, options.handshakeTimeout));
    args.flag("--proxy-protocol", [&] { options.proxyProtocol = true; });
    args.option("--trusted-proxy", [&](Value v) {
        options.trustedProxies.push_back(v);
        return std::string();
    });
    args.option("--wal-limit-mb", number("--wal-limit-mb", 1, 65536, options.walLimitMb));
    args.option("--room-idle-days", number("--room-idle-days", 1, 3650, options.roomIdleDays));
    args.option("--watchers-per-room",
                number("--watchers-per-room", 0, 100000, options.watchersPerRoom));
    args.option("--test-clock-scale", [&](Value v) {
        long long n = 0;
        std::string problem = pucklane::readWholeNumber("--test-clock-scale", v, 1, 100000000, n);
        if (problem.empty()) options.testClockScale = static_cast<double>(n);
        return problem;
    });
    args.option("--push-contact", [&](Value v) {
        if (v.rfind("mailto:", 0) != 0 && v.rfind("https://", 0) != 0) {
            return std::string("--push-contact takes mailto:... or https://...");
        }
        options.pushContact = v;
        return std::string();
    });
    args.option("--push-timeout", number("--push-timeout", 1, 600, options.pushTimeout));
    args.option("--push-ca", text(options.pushCa));
    args.flag("--push-test-endpoints", [&] { options.pushTestEndpoints = true; });
    args.option("--export", 2, [&](const std::vector<std::string>& v) {
        exportRoom = v[0];
        exportFile = v[1];
        return std::string();
    });
    if (!args.parse(argc, argv)) fail(args.error());
    if (help) {
        std::fputs(kUsage, stdout);
        return 0;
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
    if (server.metricsPort() != 0) {
        const std::string& m = options.metricsBind;
        std::printf("metrics on http://%s:%u/metrics\n", m.substr(0, m.rfind(':')).c_str(),
                    static_cast<unsigned>(server.metricsPort()));
    }
    std::fflush(stdout);
    std::signal(SIGPIPE, SIG_IGN);
    ioc.run();
    return 0;
}
