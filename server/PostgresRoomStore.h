#pragma once

#include <libpq-fe.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "RoomStore.h"

namespace pucklane::server {

// The rooms in PostgreSQL, shared by any number of servers: the same
// tables as SqliteRoomStore. A commit tells the others, by NOTIFY, the
// last event of each room it wrote; a thread of the store's own LISTENs on
// a connection of its own (made anew, with back-off, when it drops) and
// gathers that news for takeNews(), and runs the sweeps.
class PostgresRoomStore : public RoomStore {
  public:
    PostgresRoomStore() = default;
    ~PostgresRoomStore() override;

    using RoomStore::open;
    bool open(const std::string& url, std::string& error, const Options& options) override;
    void close() override;

    std::optional<Room> load(const std::string& name) override;
    bool insert(const Room& room) override;
    bool commit(const std::vector<Change>& changes) override;
    std::int64_t roomCount() const override { return rooms_.load(); }
    int removeIdle(std::int64_t before) override;
    void sweepLater(std::int64_t roomsBefore, std::int64_t replaysBefore) override;

    bool putReplay(const std::string& id, const std::string& body, std::int64_t now) override;
    std::optional<std::string> getReplay(const std::string& id, std::int64_t now) override;
    std::int64_t replayCount() override;
    int removeUnopenedReplays(std::int64_t before) override;
    std::vector<std::pair<std::string, Clock>> clocks() override;
    std::optional<Clock> clockOf(const std::string& name) override;
    bool putSubscription(const std::string& room, int seat,
                         const PushSubscription& subscription) override;
    std::optional<PushSubscription> subscription(const std::string& room, int seat) override;
    bool removeSubscription(const std::string& room, int seat,
                            const std::string& endpoint) override;
    std::optional<std::string> serverValue(const std::string& name) override;
    bool putServerValue(const std::string& name, const std::string& value) override;

    std::string lastError() const override;
    void watch(std::function<void()> wake) override;
    News takeNews() override;

    // Rooms whose news waits at most; past it the news is "any room".
    static constexpr std::size_t kNewsRooms = 4096;
    // Whether the listening connection is up and listening now, so that
    // another server's commits reach this one as news.
    bool listening() const { return listening_; }

  protected:
    std::vector<Stored> storedAfter(const std::string& name, std::int64_t after,
                                    int limit) override;
    std::optional<Stored> latestWithState(const std::string& name, std::int64_t after) override;
    std::vector<std::string> bodiesBetween(const std::string& name, std::int64_t from,
                                           std::int64_t to) override;
    std::optional<std::string> settingsOf(const std::string& name) override;
    bool readable() override { return ready(); }

  private:
    struct Result;
    bool connect(std::string& error);
    // The connection, made anew when it has dropped; false when it can't be.
    bool ready();
    Result run(const char* statement, const std::vector<std::string>& args);
    bool fail(const std::string& why);
    void background();
    void heard(PGconn* listener);
    void sweepOn(PGconn* conn, std::int64_t roomsBefore, std::int64_t replaysBefore);
    void addNews(const std::string& room, std::int64_t seq);

    PGconn* db_ = nullptr;
    std::string url_;
    Options options_;
    std::string error_;
    std::atomic<std::int64_t> rooms_{0};
    std::atomic<bool> listening_{false};
    // The serving connection's backend, whose own notifications are no news.
    std::atomic<int> ownBackend_{0};

    std::thread background_;
    int wakeFds_[2] = {-1, -1};  // wakes the thread from its poll
    std::mutex mutex_;
    bool stopping_ = false;
    std::int64_t sweepRooms_ = 0;  // 0: no sweep asked
    std::int64_t sweepReplays_ = 0;
    std::function<void()> wake_;
    bool woken_ = false;  // wake_ called and the news not yet taken
    std::map<std::string, std::int64_t> newsSeq_;
    std::vector<std::string> newsOrder_;
    bool newsAny_ = false;
};

}  // namespace pucklane::server
