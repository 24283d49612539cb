#pragma once

#include <sqlite3.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace pucklane::server {

// The rooms on disk, in SQLite with a write-ahead log: a room's row (its
// settings, match state, seats and counters) and its numbered events. Every
// accepted message is one transaction, committed before anything is relayed,
// so a restart on the same file goes on where the last process stopped.
class RoomStore {
  public:
    struct Room {
        std::string name;
        std::string settings;      // JSON
        std::string state;         // JSON
        std::string tokenHash[2];  // SHA-256 of each seat's token; empty when free
        std::int64_t clientSeq[2] = {0, 0};
        std::int64_t lastEvent = 0;
        std::int64_t touched = 0;  // seconds since the epoch
    };
    using Events = std::vector<std::pair<std::int64_t, std::string>>;

    RoomStore() = default;
    ~RoomStore();
    RoomStore(const RoomStore&) = delete;
    RoomStore& operator=(const RoomStore&) = delete;

    // Opens (or makes) the file; false with `error` set when it cannot.
    bool open(const std::string& path, std::string& error);
    void close();

    std::optional<Room> load(const std::string& name);
    // A new room; false when the name is taken or the write failed.
    bool insert(const Room& room);
    // The room's row and its new events, in one transaction.
    bool commit(const Room& room, const Events& events);
    // Events of the room numbered above `after`, in order, at most `limit`.
    Events eventsAfter(const std::string& name, std::int64_t after, int limit);
    std::int64_t roomCount();
    // Removes rooms untouched since `before`; how many went.
    int removeIdle(std::int64_t before);

    bool putReplay(const std::string& id, const std::string& body, std::int64_t now);
    // The stored body; the replay counts as opened at `now`.
    std::optional<std::string> getReplay(const std::string& id, std::int64_t now);
    std::int64_t replayCount();
    // Removes replays neither shared nor opened since `before`; how many went.
    int removeUnopenedReplays(std::int64_t before);

    std::string lastError() const;

  private:
    bool addReplayOpened();
    // Runs a DELETE whose ?1 is `before`; how many rows went.
    int removeBefore(const char* sql, std::int64_t before);
    void checkpoints();
    sqlite3_stmt* prepare(const char* sql);
    bool exec(const char* sql);
    bool step(sqlite3_stmt* s);

    sqlite3* db_ = nullptr;
    sqlite3_stmt* load_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    sqlite3_stmt* update_ = nullptr;
    sqlite3_stmt* event_ = nullptr;
    sqlite3_stmt* events_ = nullptr;
    sqlite3_stmt* count_ = nullptr;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
    sqlite3_stmt* rollback_ = nullptr;
    // The write-ahead log is copied into the database (with its fsyncs) by a
    // thread of its own on a connection of its own, so no commit waits for
    // the disk's flushes.
    std::string path_;
    std::thread checkpointer_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
};

}  // namespace pucklane::server
