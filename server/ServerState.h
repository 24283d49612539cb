#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/system_timer.hpp>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "Metrics.h"
#include "PushService.h"
#include "RateTable.h"
#include "Referee.h"
#include "RoomStore.h"
#include "Server.h"
#include "StaticFiles.h"
#include "ThrottledLog.h"

namespace boost::asio::ssl {
class context;
}

namespace pucklane::server {

// "/play/ROOM" takes a seat, "/play/ROOM?watch=1" watches; false for any
// other path.
bool playTarget(std::string_view target, std::string& room, bool& watch);

// Seconds on the steady clock, for the rate tables.
double steadySeconds(std::chrono::steady_clock::time_point t = std::chrono::steady_clock::now());

// What the listeners and every session share: the options, the store, the
// referee, the limits' tables and the live sessions (to close them on
// stop). Used on the one thread that runs the io_context.
struct ServerState {
    ServerState(boost::asio::io_context& io, Server::Options o);
    ~ServerState();
    // Opens the store --db names; false with `error` set (a URL's password
    // left out) when it cannot.
    bool openStore(const RoomStore::Options& o, std::string& error);

    boost::asio::io_context& ioc;
    Server::Options options;
    boost::asio::ip::tcp::acceptor acceptor;
    boost::asio::ip::tcp::acceptor metricsAcceptor;
    std::unique_ptr<boost::asio::ssl::context> ssl;
    std::unique_ptr<RoomStore> store;
    Metrics metrics;
    StaticFiles files;
    Referee referee;
    std::unique_ptr<PushService> push;  // with --push-contact
    boost::asio::steady_timer sweep;
    // Due at the referee's next turn clock (wall time: deadlines are dates).
    boost::asio::system_timer turns;
    std::int64_t turnsAt = 0;  // when `turns` is set for; 0: not set
    std::map<std::string, int> perAddress;
    std::set<std::string> trustedProxies;  // as the listener writes a peer's address
    RateTable addressMessages;
    RateTable seatMessages;
    RateTable apiRate;
    RateTable replaysShared;
    ThrottledLog refusedLog;
    ThrottledLog proxyLog;  // connections refused for their PROXY header or its absence
    ThrottledLog descriptorsLog;
    std::set<std::shared_ptr<void>> live;
    std::map<void*, std::function<void()>> stoppers;
    bool stopping = false;
};

}  // namespace pucklane::server
