/*
 * Keeps rooms, their events and shared replays in one SQLite file. open prepares the room
 * statements once and the calls after it reuse them, so it must succeed before any query; close,
 * also run by the destructor, takes everything down again. A room's change goes through commit,
 * which writes the row and its new events in one transaction. Meanwhile a second thread, on its
 * own connection, moves the write-ahead log into the database, sharing with the rest only the
 * path, the stop flag and the mutex and condition variable that guard it.
 */
#include "RoomStore.h"

#include <chrono>

namespace pucklane::server {

namespace {

// Finalizes a statement when the scope ends (one-off statements).
struct Statement {
    sqlite3_stmt* s = nullptr;
    // Finalizing null does nothing, so a failed prepare needs no special care on early returns.
    ~Statement() { sqlite3_finalize(s); }
};

void bindText(sqlite3_stmt* s, int i, const std::string& v) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so `v` need not outlive the call. The explicit
    // length keeps any zero byte inside the text.
    sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
}

std::string columnText(sqlite3_stmt* s, int i) {
    // Columns count from 0, bound parameters from 1. The pointer lasts only until the next step,
    // reset or finalize, hence the copy; a NULL column reads as an empty string.
    const unsigned char* t = sqlite3_column_text(s, i);
    return t ? std::string(reinterpret_cast<const char*>(t),
                           static_cast<std::size_t>(sqlite3_column_bytes(s, i)))
             : std::string();
}

// Binds the room's columns in the order of the insert and update statements.
void bindRoom(sqlite3_stmt* s, const RoomStore::Room& r) {
    bindText(s, 1, r.settings);
    bindText(s, 2, r.state);
    bindText(s, 3, r.tokenHash[0]);
    bindText(s, 4, r.tokenHash[1]);
    sqlite3_bind_int64(s, 5, r.clientSeq[0]);
    sqlite3_bind_int64(s, 6, r.clientSeq[1]);
    sqlite3_bind_int64(s, 7, r.lastEvent);
    sqlite3_bind_int64(s, 8, r.touched);
    // The name is ?9 in both statements: the last value of the insert, the WHERE key of the
    // update. A new column must move it in both and here.
    bindText(s, 9, r.name);
}

}  // namespace

RoomStore::~RoomStore() {
    close();
}

void RoomStore::close() {
    // The thread runs only after a fully successful open, so a close after a failed open, or a
    // second close, skips this.
    if (checkpointer_.joinable()) {
        {
            // The checkpointer holds this mutex from its test of the flag until it waits, so the
            // flag can't be set in between and the wake-up lost.
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        checkpointer_.join();
    }
    // Statements go before the connection, because sqlite3_close refuses while any is left.
    // Nulling each pointer makes a repeated close harmless.
    for (sqlite3_stmt** s :
         {&load_, &insert_, &update_, &event_, &events_, &count_, &begin_, &commit_, &rollback_}) {
        sqlite3_finalize(*s);
        *s = nullptr;
    }
    if (db_ != nullptr) {
        sqlite3_close(db_);
        db_ = nullptr;
    }
}

std::string RoomStore::lastError() const {
    return db_ ? sqlite3_errmsg(db_) : "no database";
}

bool RoomStore::exec(const char* sql) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool RoomStore::step(sqlite3_stmt* s) {
    // Fits only statements that yield no rows: SQLITE_ROW would count as failure.
    const bool ok = sqlite3_step(s) == SQLITE_DONE;
    sqlite3_reset(s);
    return ok;
}

sqlite3_stmt* RoomStore::prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
        return nullptr;
    }
    return s;
}

bool RoomStore::open(const std::string& path, std::string& error) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        // Read before close, which drops the handle holding the message. SQLite usually gives a
        // handle even when opening fails, and it still has to be released.
        error = lastError();
        close();
        return false;
    }
    sqlite3_busy_timeout(db_, 2000);
    // WAL with NORMAL sync: a commit survives the process dying at any point
    // (kill -9); only a power cut may lose the last commits. Checkpoints are
    // the checkpointer thread's.
    const bool ok =
        exec("PRAGMA journal_mode=WAL") && exec("PRAGMA synchronous=NORMAL") &&
        exec("PRAGMA wal_autocheckpoint=0") && exec("PRAGMA foreign_keys=ON") &&
        exec(
            "CREATE TABLE IF NOT EXISTS rooms ("
            " name TEXT PRIMARY KEY, settings TEXT NOT NULL, state TEXT NOT NULL,"
            " blue_token TEXT NOT NULL, red_token TEXT NOT NULL,"
            " blue_seq INTEGER NOT NULL, red_seq INTEGER NOT NULL,"
            " last_event INTEGER NOT NULL, touched INTEGER NOT NULL) WITHOUT ROWID") &&
        exec("CREATE INDEX IF NOT EXISTS rooms_touched ON rooms(touched)") &&
        exec(
            "CREATE TABLE IF NOT EXISTS events ("
            " room TEXT NOT NULL REFERENCES rooms(name) ON DELETE CASCADE,"
            " seq INTEGER NOT NULL, body TEXT NOT NULL, PRIMARY KEY (room, seq)) WITHOUT ROWID") &&
        exec(
            "CREATE TABLE IF NOT EXISTS replays ("
            " id TEXT PRIMARY KEY, body TEXT NOT NULL, created INTEGER NOT NULL,"
            " opened INTEGER NOT NULL DEFAULT 0) WITHOUT ROWID") &&
        addReplayOpened();
    // The chain stops at its first failure, so the message read here belongs to that step.
    if (!ok) {
        error = lastError();
        close();
        return false;
    }
    load_ = prepare(
        "SELECT settings, state, blue_token, red_token, blue_seq, red_seq, last_event, touched"
        " FROM rooms WHERE name = ?1");
    insert_ = prepare(
        "INSERT INTO rooms (settings, state, blue_token, red_token, blue_seq, red_seq,"
        " last_event, touched, name) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    update_ = prepare(
        "UPDATE rooms SET settings = ?1, state = ?2, blue_token = ?3, red_token = ?4,"
        " blue_seq = ?5, red_seq = ?6, last_event = ?7, touched = ?8 WHERE name = ?9");
    event_ = prepare("INSERT INTO events (room, seq, body) VALUES (?1, ?2, ?3)");
    events_ =
        prepare("SELECT seq, body FROM events WHERE room = ?1 AND seq > ?2 ORDER BY seq LIMIT ?3");
    count_ = prepare("SELECT count(*) FROM rooms");
    // Prepared too: a commit per message should not parse its BEGIN and COMMIT.
    begin_ = prepare("BEGIN IMMEDIATE");
    commit_ = prepare("COMMIT");
    rollback_ = prepare("ROLLBACK");
    if (!load_ || !insert_ || !update_ || !event_ || !events_ || !count_ || !begin_ || !commit_ ||
        !rollback_) {
        error = lastError();
        close();
        return false;
    }
    // Both are set before the thread starts, since it reads them; clearing the flag lets a closed
    // store be opened again.
    path_ = path;
    stopping_ = false;
    checkpointer_ = std::thread([this] { checkpoints(); });
    return true;
}

void RoomStore::checkpoints() {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return;
    }
    sqlite3_busy_timeout(db, 1000);
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        // Waking early costs only one extra checkpoint, as the loop tests the flag again.
        wake_.wait_for(lock, std::chrono::seconds(1));
        // Unlocked during the disk work, so close can set the flag without waiting for it. A
        // passive checkpoint copies what it can and waits for no reader or writer.
        lock.unlock();
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        lock.lock();
    }
    lock.unlock();
    // The last checkpoint also cuts the log file to zero length; close joins this thread before it
    // closes the main connection.
    sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_close(db);
}

std::optional<RoomStore::Room> RoomStore::load(const std::string& name) {
    sqlite3_reset(load_);
    bindText(load_, 1, name);
    if (sqlite3_step(load_) != SQLITE_ROW) {
        sqlite3_reset(load_);
        return std::nullopt;
    }
    Room r;
    r.name = name;
    r.settings = columnText(load_, 0);
    r.state = columnText(load_, 1);
    r.tokenHash[0] = columnText(load_, 2);
    r.tokenHash[1] = columnText(load_, 3);
    r.clientSeq[0] = sqlite3_column_int64(load_, 4);
    r.clientSeq[1] = sqlite3_column_int64(load_, 5);
    r.lastEvent = sqlite3_column_int64(load_, 6);
    r.touched = sqlite3_column_int64(load_, 7);
    // Ends the read: a statement left on its row would hold an old snapshot and keep checkpoints
    // from finishing.
    sqlite3_reset(load_);
    return r;
}

bool RoomStore::insert(const Room& room) {
    sqlite3_reset(insert_);
    bindRoom(insert_, room);
    // A taken name breaks the primary key, so the existing row stays as it was.
    const bool ok = sqlite3_step(insert_) == SQLITE_DONE;
    sqlite3_reset(insert_);
    return ok;
}

bool RoomStore::commit(const Room& room, const Events& events) {
    // IMMEDIATE takes the write lock here, so a busy database fails before anything is written.
    if (!step(begin_)) return false;
    sqlite3_reset(update_);
    bindRoom(update_, room);
    // An UPDATE that matches no row still ends in SQLITE_DONE. The count catches a room already
    // deleted: 0 changes, so the transaction rolls back and no events are stored.
    bool ok = sqlite3_step(update_) == SQLITE_DONE && sqlite3_changes(db_) == 1;
    sqlite3_reset(update_);
    for (const auto& [seq, body] : events) {
        if (!ok) break;
        sqlite3_reset(event_);
        bindText(event_, 1, room.name);
        sqlite3_bind_int64(event_, 2, seq);
        bindText(event_, 3, body);
        // A number the room already has breaks the (room, seq) key and undoes the whole commit,
        // row included.
        ok = sqlite3_step(event_) == SQLITE_DONE;
        sqlite3_reset(event_);
    }
    if (ok && step(commit_)) return true;
    // Also reached when COMMIT itself fails, which can leave the transaction open and make the
    // next BEGIN fail.
    step(rollback_);
    return false;
}

RoomStore::Events RoomStore::eventsAfter(const std::string& name, std::int64_t after, int limit) {
    Events out;
    sqlite3_reset(events_);
    bindText(events_, 1, name);
    // `after` is exclusive: with events 5 to 8, after 5 and limit 2 give 6 and 7, and a next call
    // can go on from 7.
    sqlite3_bind_int64(events_, 2, after);
    sqlite3_bind_int(events_, 3, limit);
    while (sqlite3_step(events_) == SQLITE_ROW) {
        out.emplace_back(sqlite3_column_int64(events_, 0), columnText(events_, 1));
    }
    sqlite3_reset(events_);
    return out;
}

std::int64_t RoomStore::roomCount() {
    sqlite3_reset(count_);
    std::int64_t n = 0;
    if (sqlite3_step(count_) == SQLITE_ROW) n = sqlite3_column_int64(count_, 0);
    sqlite3_reset(count_);
    return n;
}

int RoomStore::removeBefore(const char* sql, std::int64_t before) {
    Statement s{prepare(sql)};
    if (!s.s) return 0;
    sqlite3_bind_int64(s.s, 1, before);
    if (sqlite3_step(s.s) != SQLITE_DONE) return 0;
    // Counts only rows deleted directly, not the events that go with a room by cascade.
    return sqlite3_changes(db_);
}

int RoomStore::removeIdle(std::int64_t before) {
    // A room touched exactly at `before` stays. Its events are removed through ON DELETE CASCADE,
    // which works only because open turns foreign_keys on.
    return removeBefore("DELETE FROM rooms WHERE touched < ?1", before);
}

// A file from before replays were timed by their last opening has no
// `opened` column: it is added, and its replays count from when they were
// shared.
bool RoomStore::addReplayOpened() {
    Statement s{prepare("SELECT 1 FROM pragma_table_info('replays') WHERE name = 'opened'")};
    if (!s.s) return false;
    const int found = sqlite3_step(s.s);
    if (found == SQLITE_ROW) return true;
    // SQLITE_DONE without a row means the column is absent; any other result is an error and makes
    // open fail.
    return found == SQLITE_DONE &&
           exec("ALTER TABLE replays ADD COLUMN opened INTEGER NOT NULL DEFAULT 0");
}

bool RoomStore::putReplay(const std::string& id, const std::string& body, std::int64_t now) {
    Statement s{prepare("INSERT INTO replays (id, body, created, opened) VALUES (?1, ?2, ?3, ?3)")};
    if (!s.s) return false;
    bindText(s.s, 1, id);
    bindText(s.s, 2, body);
    // ?3 fills both `created` and `opened`, so a new replay starts as opened when shared.
    sqlite3_bind_int64(s.s, 3, now);
    return sqlite3_step(s.s) == SQLITE_DONE;
}

int RoomStore::removeUnopenedReplays(std::int64_t before) {
    // The later of the two times counts: created 100 and opened 0 goes when `before` is 200, but
    // opened 250 keeps it.
    return removeBefore("DELETE FROM replays WHERE max(created, opened) < ?1", before);
}

std::int64_t RoomStore::replayCount() {
    Statement s{prepare("SELECT COUNT(*) FROM replays")};
    if (!s.s || sqlite3_step(s.s) != SQLITE_ROW) return 0;
    return sqlite3_column_int64(s.s, 0);
}

std::optional<std::string> RoomStore::getReplay(const std::string& id, std::int64_t now) {
    Statement s{prepare("SELECT body FROM replays WHERE id = ?1")};
    if (!s.s) return std::nullopt;
    bindText(s.s, 1, id);
    if (sqlite3_step(s.s) != SQLITE_ROW) return std::nullopt;
    std::string body = columnText(s.s, 0);
    // The body is already copied. Ending the read lets the update start its own transaction
    // instead of upgrading a snapshot that may be stale.
    sqlite3_reset(s.s);
    // A link still being opened keeps its replay; a failed write only
    // shortens how long it is kept.
    Statement opened{prepare("UPDATE replays SET opened = ?2 WHERE id = ?1 AND opened < ?2")};
    // `opened` only moves forward: at 500, a call with `now` 500 or less changes no row.
    if (opened.s) {
        bindText(opened.s, 1, id);
        sqlite3_bind_int64(opened.s, 2, now);
        sqlite3_step(opened.s);
    }
    return body;
}

}  // namespace pucklane::server
