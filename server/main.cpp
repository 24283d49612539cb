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
#include <vector>

#include "Backup.h"
#include "Server.h"
#include "core/ArgParser.h"

#ifndef PUCKLANE_WEB_DIR
#define PUCKLANE_WEB_DIR ""
#endif

namespace {

[[noreturn]] void fail(const std::string& message, const std::string& usage) {
    std::fprintf(stderr, "pucklane-server: %s\n%s", message.c_str(), usage.c_str());
    std::exit(2);
}

// stat follows symbolic links, so a link to a folder counts as one. When stat fails, for whatever
// reason, the answer is no.
bool isDirectory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// $XDG_STATE_HOME/pucklane/server.db, else ~/.local/state/pucklane/server.db;
// the folders are made as needed.
std::string defaultDatabase() {
    std::string base;
    // A relative XDG_STATE_HOME is passed over, as if unset. With neither variable usable, the
    // database goes under the current folder.
    if (const char* x = std::getenv("XDG_STATE_HOME"); x != nullptr && x[0] == '/') {
        base = x;
    } else if (const char* h = std::getenv("HOME"); h != nullptr && h[0] != '\0') {
        base = std::string(h) + "/.local/state";
    } else {
        base = ".";
    }
    std::string dir;
    // Makes each parent in turn, as mkdir makes only one level. For "/home/ann/.local/state" the
    // prefixes are "/home", "/home/ann", "/home/ann/.local" and, at i == size, the whole path. The
    // test i > 0 skips the empty prefix before the leading slash.
    for (std::size_t i = 0; i <= base.size(); ++i) {
        if (i == base.size() || (base[i] == '/' && i > 0)) {
            dir = base.substr(0, i);
            // The result is ignored because most of these folders usually exist already, and mkdir
            // then fails and changes nothing. Mode 0700 applies only to folders made here.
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
    std::string backupFile;
    std::string restoreFile;
    bool webGiven = false;
    bool help = false;
    using Value = const std::string&;
    // A whole-number option's handler that sets `out` from a value in lo..hi.
    pucklane::ArgParser args;
    args.flag("--help", "this list (also -h)", [&] { help = true; });
    args.flag("-h", "", [&] { help = true; });
    args.option("--bind", "ADDR", "address to listen on (default 127.0.0.1)",
                pucklane::setText(options.bind));
    args.option("--port", "N", "port (default 8080; 0: any free one)",
                pucklane::setWholeNumber("--port", 0, 65535, options.port));
    args.option("--web", "DIR", "the page's folder (default: the installed page, if any)",
                [&](Value v) {
                    options.web = v;
                    webGiven = true;
                    return std::string();
                });
    args.option("--db", "FILE|URL",
                "the rooms' database: a SQLite file (default: under the XDG state home) or "
                "postgresql://USER@HOST/DB, shared by servers",
                pucklane::setText(options.db));
    args.option("--tls-cert", "FILE",
                "serve HTTPS and wss:// with this certificate (and --tls-key)",
                pucklane::setText(options.tlsCert));
    args.option("--tls-key", "FILE", "the certificate's key", pucklane::setText(options.tlsKey));
    args.option(
        "--per-address-limit", "N", "sockets from one address, idle ones too (default 64)",
        pucklane::setWholeNumber("--per-address-limit", 1, 1000000, options.perAddressLimit));
    args.option(
        "--address-message-rate", "N", "WebSocket messages a second from one address (default 60)",
        pucklane::setWholeNumber("--address-message-rate", 1, 1000000, options.addressMessageRate));
    args.option(
        "--seat-message-rate", "N", "messages a second from one seat, on any sockets (default 20)",
        pucklane::setWholeNumber("--seat-message-rate", 1, 1000000, options.seatMessageRate));
    args.option("--room-cap", "N", "rooms held at most (default 100000)",
                pucklane::setWholeNumber("--room-cap", 1, 1000000000, options.roomCap));
    args.option("--rooms-per-minute", "N", "rooms one address may make a minute (default 10)",
                pucklane::setWholeNumber("--rooms-per-minute", 1, 1000000, options.roomsPerMinute));
    args.option(
        "--rooms-per-address", "N", "rooms one address may have made in 7 days (default 100)",
        pucklane::setWholeNumber("--rooms-per-address", 1, 1000000000, options.roomsPerAddress));
    args.option("--failed-joins-per-minute", "N",
                "joins and resumes finding no seat, per address (default 20)",
                pucklane::setWholeNumber("--failed-joins-per-minute", 1, 1000000,
                                         options.failedJoinsPerMinute));
    // Fewer than a round's events would refuse every match's first throw.
    args.option("--match-events", "N", "events one match may run to (default 750)",
                pucklane::setWholeNumber("--match-events", 20, 1000000, options.matchEvents));
    args.option(
        "--replays-per-day", "N", "replays one address may share a day (default 50)",
        pucklane::setWholeNumber("--replays-per-day", 1, 1000000000, options.replaysPerDay));
    args.option("--metrics-bind", "ADDR:PORT",
                "also serve /metrics alone here, outside the per-address limit (plain HTTP; 16 "
                "sockets at once)",
                pucklane::setText(options.metricsBind));
    args.option("--handshake-timeout", "S", "seconds for a request, upgrade or hello (default 10)",
                pucklane::setWholeNumber("--handshake-timeout", 1, 3600, options.handshakeTimeout));
    args.flag("--proxy-protocol",
              "each connection starts with a PROXY protocol v2 header, whose client address the "
              "limits and logs use",
              [&] { options.proxyProtocol = true; });
    args.option("--trusted-proxy", "ADDR",
                "a proxy that may send it (repeatable); with --proxy-protocol, any other address "
                "is refused",
                [&](Value v) {
                    options.trustedProxies.push_back(v);
                    return std::string();
                });
    args.option("--wal-limit-mb", "N",
                "the database's -wal is emptied past N/2 MB, so stays under N (default 64)",
                pucklane::setWholeNumber("--wal-limit-mb", 1, 65536, options.walLimitMb));
    args.option("--room-idle-days", "N", "rooms untouched for N days go (default 30)",
                pucklane::setWholeNumber("--room-idle-days", 1, 3650, options.roomIdleDays));
    args.option(
        "--watchers-per-room", "N", "watchers one room may have (default 32)",
        pucklane::setWholeNumber("--watchers-per-room", 0, 100000, options.watchersPerRoom));
    args.option(
        "--test-clock-scale", "N", "for tests: turn limits pass N times faster",
        pucklane::setWholeNumber("--test-clock-scale", 1, 100000000, options.testClockScale));
    args.option("--push-contact", "URL",
                "send Web Pushes to the page's players, naming this contact (mailto:... or "
                "https://...) to the push services",
                [&](Value v) {
                    if (v.rfind("mailto:", 0) != 0 && v.rfind("https://", 0) != 0) {
                        return std::string("--push-contact takes mailto:... or https://...");
                    }
                    options.pushContact = v;
                    return std::string();
                });
    args.option("--push-timeout", "S", "seconds for each step of a push (default 10)",
                pucklane::setWholeNumber("--push-timeout", 1, 600, options.pushTimeout));
    args.option("--push-ca", "FILE", "trust these certificates for push services too (tests)",
                pucklane::setText(options.pushCa));
    args.flag("--push-test-endpoints", "push to loopback endpoints too (tests)",
              [&] { options.pushTestEndpoints = true; });
    args.option("--export", 2, "ROOM FILE",
                "write the room's match as a saved game, with the shot log of its throws, and exit",
                [&](const std::vector<std::string>& v) {
                    exportRoom = v[0];
                    exportFile = v[1];
                    return std::string();
                });
    args.option("--backup", "FILE",
                "write a consistent copy of the database to FILE (which must not exist), beside a "
                "running server, and exit",
                pucklane::setText(backupFile));
    args.option("--restore", "FILE",
                "check the backup FILE and make it the database, and exit (refused while a server "
                "uses the database)",
                pucklane::setText(restoreFile));
    const std::string usage = "usage: pucklane-server [options]\n" + args.help();
    if (!args.parse(argc, argv)) fail(args.error(), usage);
    if (help) {
        std::fputs(usage.c_str(), stdout);
        return 0;
    }
    if (options.tlsCert.empty() != options.tlsKey.empty()) {
        fail("--tls-cert and --tls-key go together", usage);
    }
    if (webGiven && !isDirectory(options.web)) fail("--web: no folder " + options.web, usage);
    if (!webGiven && isDirectory(PUCKLANE_WEB_DIR)) options.web = PUCKLANE_WEB_DIR;
    if (options.db.empty()) options.db = defaultDatabase();
    if (!backupFile.empty() || !restoreFile.empty()) {
        if (!backupFile.empty() && !restoreFile.empty())
            fail("--backup or --restore, not both", usage);
        std::string error;
        const bool ok = backupFile.empty()
                            ? pucklane::server::Backup::restore(restoreFile, options.db, error)
                            : pucklane::server::Backup::write(options.db, backupFile, error);
        if (!ok) {
            std::fprintf(stderr, "pucklane-server: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }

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
