#pragma once

#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "RoomStore.h"

namespace pucklane::server {

// The rooms in a SQLite file with a write-ahead log, for one server: the
// file is locked against a second.
class SqliteRoomStore : public RoomStore {
  public:
    SqliteRoomStore() = default;
    ~SqliteRoomStore() override;

    using RoomStore::open;
    bool open(const std::string& path, std::string& error, const Options& options) override;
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
    std::int64_t walBytes() const override;

  protected:
    std::vector<Stored> storedAfter(const std::string& name, std::int64_t after,
                                    int limit) override;
    std::optional<Stored> latestWithState(const std::string& name, std::int64_t after) override;
    std::vector<std::string> bodiesBetween(const std::string& name, std::int64_t from,
                                           std::int64_t to) override;
    std::optional<std::string> settingsOf(const std::string& name) override;
    bool readable() override { return reopenIfBroken(); }

  private:
    bool openConnection(std::string& error);
    void closeConnection();
    bool reopenIfBroken();
    bool writeClock(const std::string& name, const Clock& clock);
    bool fail(int rc);
    bool lock(std::string& error);
    bool check(std::string& error);
    bool addColumn(const char* table, const char* column, const char* definition);
    // Runs a DELETE whose ?1 is `before`; how many rows went.
    int removeBefore(const char* sql, std::int64_t before);
    void holdBackWrites();
    static int walHook(void* store, sqlite3* db, const char* name, int frames);
    void background();
    void sweepOn(sqlite3* db, std::int64_t roomsBefore, std::int64_t replaysBefore);
    sqlite3_stmt* prepare(const char* sql);
    bool exec(const char* sql);
    bool step(sqlite3_stmt* s);

    sqlite3* db_ = nullptr;
    sqlite3_stmt* load_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    sqlite3_stmt* update_ = nullptr;
    sqlite3_stmt* updateUntouched_ = nullptr;
    sqlite3_stmt* event_ = nullptr;
    sqlite3_stmt* events_ = nullptr;
    sqlite3_stmt* base_ = nullptr;
    sqlite3_stmt* between_ = nullptr;
    sqlite3_stmt* settings_ = nullptr;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
    sqlite3_stmt* rollback_ = nullptr;
    std::string path_;
    Options options_;
    std::string error_;
    // A write failed on an I/O error (a full disk): the connection is made
    // anew before the next, so the store goes on once the cause is gone.
    bool broken_ = false;
    int lockFd_ = -1;
    int pageSize_ = 4096;
    std::atomic<std::int64_t> rooms_{0};
    // The -wal is copied into the database (with its fsyncs) and emptied by
    // a thread of its own on a connection of its own, so no commit waits
    // for the disk's flushes; the sweeps run there too, in small pieces.
    std::thread background_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool walFull_ = false;
    std::atomic<std::int64_t> walInUse_{0};  // bytes of frames in the -wal
    std::int64_t sweepRooms_ = 0;            // 0: no sweep asked
    std::int64_t sweepReplays_ = 0;
};

}  // namespace pucklane::server
