#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pucklane::server {

class EventStates;

// Where the rooms are kept: a room's row (its settings, match state, seats
// and counters), its numbered events and the shared replays. Accepted
// messages are committed before anything is relayed, those that come
// together in one transaction, so a server started on the same store goes
// on where the last one stopped. An event is keyed by its room and number:
// of two servers appending to one room, the second's commit fails.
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
        // Serving: a thread of the store's own keeps it (checkpoints, sweeps,
        // news of other servers' events); a file is locked against a second
        // server and checked at open. Off for a one-off reader (--export).
        bool serve = true;
        // SQLite: past this the -wal is copied back whole and emptied.
        std::int64_t walLimitBytes = 64 << 20;
    };

    // What other servers sharing the store committed since it was last
    // asked: each room with the number of its last event then, in the
    // order they came; `any` when news may have been missed (a dropped
    // connection, too many rooms at once), so that any room may have moved.
    struct News {
        std::vector<std::pair<std::string, std::int64_t>> rooms;
        bool any = false;
    };

    RoomStore() = default;
    virtual ~RoomStore() = default;
    RoomStore(const RoomStore&) = delete;
    RoomStore& operator=(const RoomStore&) = delete;

    // The store a --db value names: a postgresql://... or postgres://...
    // URL is PostgreSQL (where built with it: postgresBuilt()), anything
    // else a SQLite file.
    static std::unique_ptr<RoomStore> forLocation(const std::string& db);
    static bool isPostgres(const std::string& db);
    static bool postgresBuilt();
    // The --db value fit for a log: a URL's password left out.
    static std::string redacted(const std::string& db);

    // Opens (or makes) the store; false with `error` set when it cannot, is
    // damaged, or (a file, serving) another server holds it.
    bool open(const std::string& location, std::string& error) {
        return open(location, error, Options());
    }
    virtual bool open(const std::string& location, std::string& error, const Options& options) = 0;
    virtual void close() = 0;

    virtual std::optional<Room> load(const std::string& name) = 0;
    // A new room; false when the name is taken or the write failed.
    virtual bool insert(const Room& room) = 0;
    // Every change in one transaction: all of them or, false, none.
    virtual bool commit(const std::vector<Change>& changes) = 0;
    // Events of the room numbered above `after`, in order, at most `limit`.
    Events eventsAfter(const std::string& name, std::int64_t after, int limit);
    virtual std::int64_t roomCount() const = 0;
    // Every room's clock, to set the timers at start.
    virtual std::vector<std::pair<std::string, Clock>> clocks() = 0;
    virtual std::optional<Clock> clockOf(const std::string& name) = 0;
    // Removes rooms untouched since `before`; how many went.
    virtual int removeIdle(std::int64_t before) = 0;
    // Both removals, in small transactions on the store's own thread (when
    // serving; else now).
    virtual void sweepLater(std::int64_t roomsBefore, std::int64_t replaysBefore) = 0;

    virtual bool putReplay(const std::string& id, const std::string& body, std::int64_t now) = 0;
    // The stored body; the replay counts as opened at `now`.
    virtual std::optional<std::string> getReplay(const std::string& id, std::int64_t now) = 0;
    virtual std::int64_t replayCount() = 0;
    // Removes replays neither shared nor opened since `before`; how many went.
    virtual int removeUnopenedReplays(std::int64_t before) = 0;

    // A seat's Web Push subscription: where its pushes go and the keys they
    // are encrypted for (base64url, as the page gives them).
    struct PushSubscription {
        std::string endpoint;
        std::string p256dh;
        std::string auth;
    };
    // Replaces the seat's subscription; it goes with the room.
    virtual bool putSubscription(const std::string& room, int seat,
                                 const PushSubscription& subscription) = 0;
    virtual std::optional<PushSubscription> subscription(const std::string& room, int seat) = 0;
    // Removes the seat's subscription: any, or (`endpoint` given) only while
    // it is still that one, so a push service's late answer on an old one
    // leaves a newer in place.
    virtual bool removeSubscription(const std::string& room, int seat,
                                    const std::string& endpoint = "") = 0;
    // The server's own values kept in the store (its VAPID key), by name.
    virtual std::optional<std::string> serverValue(const std::string& name) = 0;
    virtual bool putServerValue(const std::string& name, const std::string& value) = 0;

    // Why the last write failed (the first failing step's own error).
    virtual std::string lastError() const = 0;
    // The size of the SQLite -wal file now; 0 for other stores.
    virtual std::int64_t walBytes() const { return 0; }
    // Where servers share the store: `wake` is called, on the store's
    // thread, when news of others' events waits (once until it is taken).
    // A store only one server uses never calls it.
    virtual void watch(std::function<void()> wake) { (void)wake; }
    virtual News takeNews() { return News(); }
    // A body with the state put back in.
    static std::string withState(const std::string& body, const std::string& state);

    // A stored event: its body and the state stored with it. `whole`: a
    // body from before events were stored apart from their state, which
    // holds it (`state` null).
    struct Stored {
        std::int64_t seq = 0;
        std::string body;
        bool whole = false;
        std::string state;
    };

  protected:
    // The room's events numbered above `after`, at most `limit`.
    virtual std::vector<Stored> storedAfter(const std::string& name, std::int64_t after,
                                            int limit) = 0;
    // The latest event numbered `after` or lower that holds its state.
    virtual std::optional<Stored> latestWithState(const std::string& name, std::int64_t after) = 0;
    // The bodies of the events numbered above `from`, up to `to`.
    virtual std::vector<std::string> bodiesBetween(const std::string& name, std::int64_t from,
                                                   std::int64_t to) = 0;
    virtual std::optional<std::string> settingsOf(const std::string& name) = 0;
    // Whether the store can be read now (else eventsAfter reads nothing).
    virtual bool readable() { return true; }

  private:
    bool stateBefore(const std::string& name, std::int64_t after, EventStates& states);
};

}  // namespace pucklane::server
