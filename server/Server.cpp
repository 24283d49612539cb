#include "Server.h"

#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <ctime>

#include "Listener.h"
#include "ServerState.h"
#include "record/GameInfo.h"
#include "record/SavedGameFile.h"

namespace asio = boost::asio;
using error_code = boost::system::error_code;

namespace pucklane::server {

namespace {

constexpr std::int64_t kReplayKeptDays = 90;  // since shared or last opened

// "127.0.0.1:9100" or "[::1]:9100".
bool splitHostPort(const std::string& text, std::string& host, unsigned short& port) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon + 1 >= text.size()) return false;
    host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    long n = 0;
    for (std::size_t i = colon + 1; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9' || n > 65535) return false;
        n = n * 10 + (text[i] - '0');
    }
    if (n > 65535 || host.empty()) return false;
    port = static_cast<unsigned short>(n);
    return true;
}

}  // namespace

struct Server::Impl {
    Impl(asio::io_context& ioc, Options options)
        : state(ioc, std::move(options)), listener(state) {}

    void sweepIdle() {
        const auto now = static_cast<std::int64_t>(std::time(nullptr));
        // Rooms idle for --room-idle-days go; without an end, replays shared
        // once and never opened again would fill the cap for good, and every
        // new share would be refused. Both on the store's thread, not this one.
        state.store->sweepLater(now - std::int64_t{state.options.roomIdleDays} * 24 * 3600,
                                now - kReplayKeptDays * 24 * 3600);
        state.referee.pruneCreators(now);
        state.sweep.expires_after(std::chrono::hours(1));
        state.sweep.async_wait([this](error_code ec) {
            if (!ec && !state.stopping) sweepIdle();
        });
    }

    static std::int64_t nowMs() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }

    void startTurns() {
        Referee& referee = state.referee;
        referee.onDueChanged([this] { armTurns(); });
        referee.onReminder([](const std::string& room, int seat, std::int64_t msLeft) {
            logLine("room " + room + ": " + (seat == 1 ? "Red" : "Blue") + " has " +
                    std::to_string(msLeft / 60000) + " minutes left to throw");
        });
        referee.startClocks();
        // Turns that ran out while the server was down are decided now.
        referee.tick(nowMs());
        armTurns();
    }

    void armTurns() {
        const std::int64_t due = state.referee.nextDue();
        if (state.stopping || due == state.turnsAt) return;
        state.turnsAt = due;
        if (due == 0) {
            state.turns.cancel();
            return;
        }
        state.turns.expires_at(
            std::chrono::system_clock::time_point(std::chrono::milliseconds(due)));
        state.turns.async_wait([this](error_code ec) {
            if (ec || state.stopping) return;
            state.turnsAt = 0;
            state.referee.tick(nowMs());
            armTurns();
        });
    }

    ServerState state;
    Listener listener;
};

Server::Server(asio::io_context& ioc, Options options)
    : impl_(std::make_unique<Impl>(ioc, std::move(options))) {}

Server::~Server() = default;

bool Server::start(std::string& error) {
    ServerState& s = impl_->state;
    RoomStore::Options store;
    store.walLimitBytes = s.options.walLimitMb << 20;
    if (!s.openStore(store, error)) return false;
    // Other servers' events in the rooms held here, relayed in order.
    s.store->watch([&s] {
        asio::post(s.ioc, [&s] {
            const RoomStore::News news = s.store->takeNews();
            if (news.any) s.referee.refresh(std::string(), -1);
            for (const auto& [room, seq] : news.rooms) s.referee.refresh(room, seq);
        });
    });
    // Messages that arrive together are written in one transaction.
    s.referee.deferWrites(
        [&s](std::function<void()> write) { asio::post(s.ioc, std::move(write)); });
    if (!s.options.tlsCert.empty()) {
        s.ssl = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
        error_code ec;
        s.ssl->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                           asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                           asio::ssl::context::no_tlsv1_1);
        s.ssl->use_certificate_chain_file(s.options.tlsCert, ec);
        if (!ec) s.ssl->use_private_key_file(s.options.tlsKey, asio::ssl::context::pem, ec);
        if (ec) {
            error = "cannot use the certificate: " + ec.message();
            return false;
        }
    }
    if (!s.options.pushContact.empty()) {
        PushService::Options o;
        o.contact = s.options.pushContact;
        o.testEndpoints = s.options.pushTestEndpoints;
        o.ca = s.options.pushCa;
        o.step = std::chrono::seconds(s.options.pushTimeout);
        s.push = std::make_unique<PushService>(
            s.ioc, *s.store, s.metrics, o,
            [&s](const std::string& room, const std::string& token) {
                return s.referee.seatOf(room, token);
            },
            [&s](const std::string& room, int seat) { return s.referee.isSeated(room, seat); });
        if (!s.push->start(error)) return false;
        s.referee.setTurnNotifier(s.push.get());
    }
    if (s.options.proxyProtocol && s.options.trustedProxies.empty()) {
        error = "--proxy-protocol needs at least one --trusted-proxy";
        return false;
    }
    for (const std::string& a : s.options.trustedProxies) {
        std::string address;
        if (!Listener::normalAddress(a, address)) {
            error = "--trusted-proxy: not an address: " + a;
            return false;
        }
        s.trustedProxies.insert(address);
    }
    if (!Listener::open(s.acceptor, s.options.bind, s.options.port, s.options.backlog, error)) {
        return false;
    }
    if (!s.options.metricsBind.empty()) {
        std::string host;
        unsigned short port = 0;
        if (!splitHostPort(s.options.metricsBind, host, port)) {
            error = "--metrics-bind takes ADDR:PORT, not " + s.options.metricsBind;
            return false;
        }
        if (!Listener::open(s.metricsAcceptor, host, port, Listener::kMetricsSockets, error)) {
            return false;
        }
        impl_->listener.accept(s.metricsAcceptor, true);
    }
    impl_->listener.accept(s.acceptor, false);
    impl_->sweepIdle();
    impl_->startTurns();
    return true;
}

void Server::stop() {
    ServerState& s = impl_->state;
    if (s.stopping) return;
    s.stopping = true;
    error_code ignored;
    s.acceptor.close(ignored);
    s.metricsAcceptor.close(ignored);
    s.sweep.cancel();
    s.turns.cancel();
    if (s.push) s.push->stop();
    // Each stopper may end its session, which erases itself from the map.
    std::vector<std::function<void()>> stoppers;
    for (auto& [p, f] : s.stoppers) stoppers.push_back(f);
    for (auto& f : stoppers) f();
}

unsigned short Server::port() const {
    error_code ec;
    return impl_->state.acceptor.local_endpoint(ec).port();
}

unsigned short Server::metricsPort() const {
    error_code ec;
    const auto& a = impl_->state.metricsAcceptor;
    return a.is_open() ? a.local_endpoint(ec).port() : 0;
}

bool Server::tls() const {
    return impl_->state.ssl != nullptr;
}

bool Server::exportRoom(const std::string& room, const std::string& file, std::string& error) {
    ServerState& s = impl_->state;
    RoomStore::Options store;
    store.serve = false;  // a reader beside a running server
    if (!s.openStore(store, error)) return false;
    std::unique_ptr<GameInfo> gi = s.referee.exportRoom(room);
    if (!gi) {
        error = "no room " + room;
        return false;
    }
    return SavedGameFile(file).write(*gi, &error);
}

}  // namespace pucklane::server
