#pragma once

#include <sqlite3.h>

#include <atomic>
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
// settings, match state, seats and counters) and its numbered events.
// Accepted messages are committed before anything is relayed, those that
// come together in one transaction, so a restart on the same file goes on
// where the last process stopped.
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
    // Events as read back: number and whole body (the state included).
    using Events = std::vector<std::pair<std::int64_t, std::string>>;
    // An event as written: its body without the state, and the state after
    // it, or empty when the events before it rebuild it (EventStates).
    struct NewEvent {
        std::int64_t seq = 0;
        std::string body;
        std::string state;
    };
    // A room's turn clock, in milliseconds since the epoch: when the side
    // to throw runs out of time, and when it is to be reminded (0: not, or
    // done). Kept beside the row; a room with no turn limit has none.
    struct Clock {
        std::int64_t deadline = 0;
        std::int64_t remindAt = 0;
    };
    // One room's row and its new events.
    struct Change {
        Room room;
        std::vector<NewEvent> events;
        // The room's clock now, written with the row; a deadline of 0
        // removes it. Unset: the clock stays as it is.
        std::optional<Clock> clock;
        // Whether `room.touched` moved: else the row is written without it,
        // which spares the index on it a write.
        bool touched = true;
    };

    struct Options {
        // Serving: the file is locked against a second server, checked at
        // open, and a thread of its own checkpoints and sweeps. Off for a
        // one-off reader such as --export.
        bool serve = true;
        // Past this the -wal is copied back whole and emptied.
        std::int64_t walLimitBytes = 64 << 20;
    };

    RoomStore() = default;
    ~RoomStore();
    RoomStore(const RoomStore&) = delete;
    RoomStore& operator=(const RoomStore&) = delete;

    // Opens (or makes) the file; false with `error` set when it cannot, is
    // damaged, or (serving) another server holds it.
    bool open(const std::string& path, std::string& error);
    bool open(const std::string& path, std::string& error, const Options& options);
    void close();

    std::optional<Room> load(const std::string& name);
    // A new room; false when the name is taken or the write failed.
    bool insert(const Room& room);
    // Every change in one transaction: all of them or, false, none.
    bool commit(const std::vector<Change>& changes);
    // Events of the room numbered above `after`, in order, at most `limit`.
    Events eventsAfter(const std::string& name, std::int64_t after, int limit);
    std::int64_t roomCount() const { return rooms_.load(); }
    // Every room's clock, to set the timers at start.
    std::vector<std::pair<std::string, Clock>> clocks();
    std::optional<Clock> clockOf(const std::string& name);
    // Removes rooms untouched since `before`; how many went.
    int removeIdle(std::int64_t before);
    // Both removals, in small transactions on the store's own thread (when
    // serving; else now).
    void sweepLater(std::int64_t roomsBefore, std::int64_t replaysBefore);

    bool putReplay(const std::string& id, const std::string& body, std::int64_t now);
    // The stored body; the replay counts as opened at `now`.
    std::optional<std::string> getReplay(const std::string& id, std::int64_t now);
    std::int64_t replayCount();
    // Removes replays neither shared nor opened since `before`; how many went.
    int removeUnopenedReplays(std::int64_t before);

    // A seat's Web Push subscription: where its pushes go and the keys they
    // are encrypted for (base64url, as the page gives them).
    struct PushSubscription {
        std::string endpoint;
        std::string p256dh;
        std::string auth;
    };
    // Replaces the seat's subscription; it goes with the room.
    bool putSubscription(const std::string& room, int seat, const PushSubscription& subscription);
    std::optional<PushSubscription> subscription(const std::string& room, int seat);
    // Removes the seat's subscription: any, or (`endpoint` given) only while
    // it is still that one, so a push service's late answer on an old one
    // leaves a newer in place.
    bool removeSubscription(const std::string& room, int seat, const std::string& endpoint = "");
    // The server's own values kept in the file (its VAPID key), by name.
    std::optional<std::string> serverValue(const std::string& name);
    bool putServerValue(const std::string& name, const std::string& value);

    // Why the last write failed (the first failing step's own error).
    std::string lastError() const;
    // The size of the -wal file now.
    std::int64_t walBytes() const;
    // A body with the state put back in.
    static std::string withState(const std::string& body, const std::string& state);

  private:
    bool openConnection(std::string& error);
    void closeConnection();
    bool reopenIfBroken();
    bool fail(int rc);
    bool lock(std::string& error);
    bool check(std::string& error);
    bool addColumn(const char* table, const char* column, const char* definition);
    std::optional<std::string> settingsOf(const std::string& name);
    bool stateBefore(const std::string& name, std::int64_t after, class EventStates& states);
    // Runs a DELETE whose ?1 is `before`; how many rows went.
    int removeBefore(const char* sql, std::int64_t before);
    void holdBackWrites();
    static int walHook(void* store, sqlite3* db, const char* name, int frames);
    void background();
    void sweepOn(sqlite3* db, std::int64_t roomsBefore, std::int64_t replaysBefore);
    sqlite3_stmt* prepare(const char* sql);
    bool exec(const char* sql);
    bool step(sqlite3_stmt* s);
    bool writeClock(const std::string& name, const Clock& clock);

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
