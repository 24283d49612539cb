#include "ServerState.h"

#include <boost/asio/ssl/context.hpp>

#include "net/Protocol.h"

namespace pucklane::server {

namespace {
constexpr int kApiRequestsPerSecond = 20;
constexpr double kSecondsADay = 24 * 3600;
}  // namespace

bool playTarget(std::string_view target, std::string& room, bool& watch) {
    const std::string_view prefix = "/play/";
    if (target.substr(0, prefix.size()) != prefix) return false;
    target.remove_prefix(prefix.size());
    const std::size_t q = target.find('?');
    watch = q != std::string_view::npos;
    if (watch && target.substr(q) != "?watch=1") return false;
    room = std::string(target.substr(0, q));
    return net::isRoomName(room);
}

double steadySeconds(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}

ServerState::ServerState(boost::asio::io_context& io, Server::Options o)
    : ioc(io),
      options(std::move(o)),
      acceptor(io),
      metricsAcceptor(io),
      store(RoomStore::forLocation(options.db)),
      files(options.web),
      referee(*store, metrics,
              Referee::Limits{options.roomCap, options.roomsPerMinute, options.roomsPerAddress,
                              options.failedJoinsPerMinute, options.matchEvents,
                              options.watchersPerRoom, options.testClockScale}),
      sweep(io),
      turns(io),
      addressMessages(options.addressMessageRate, options.addressMessageRate),
      seatMessages(options.seatMessageRate, options.seatMessageRate),
      apiRate(kApiRequestsPerSecond, kApiRequestsPerSecond),
      replaysShared(options.replaysPerDay, options.replaysPerDay / kSecondsADay) {}

ServerState::~ServerState() = default;

bool ServerState::openStore(const RoomStore::Options& o, std::string& error) {
    if (RoomStore::isPostgres(options.db) && !RoomStore::postgresBuilt()) {
        error = "this server was built without PostgreSQL: --db takes a file";
        return false;
    }
    if (store->open(options.db, error, o)) return true;
    error = "cannot open the database " + RoomStore::redacted(options.db) + ": " + error;
    return false;
}

}  // namespace pucklane::server
