#include "SqliteRoomStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "EventStates.h"
#include "Metrics.h"

namespace pucklane::server {

namespace {

// Rooms (with their events) or replays removed a transaction at a time, so
// a sweep holds the write lock for milliseconds, never a commit's wait.
constexpr int kSweepPiece = 200;
constexpr auto kCheckpointEvery = std::chrono::seconds(1);
// Passive checkpoints go on until this few frames are left to copy with
// the writer held.
constexpr int kFewFrames = 64;

// The tables, made where missing; a table is added by adding its statement
// (and the same to PostgresRoomStore's list).
constexpr const char* kSchema[] = {
    "CREATE TABLE IF NOT EXISTS rooms ("
    " name TEXT PRIMARY KEY, settings TEXT NOT NULL, state TEXT NOT NULL,"
    " blue_token TEXT NOT NULL, red_token TEXT NOT NULL,"
    " blue_seq INTEGER NOT NULL, red_seq INTEGER NOT NULL,"
    " last_event INTEGER NOT NULL, touched INTEGER NOT NULL) WITHOUT ROWID",
    "CREATE INDEX IF NOT EXISTS rooms_touched ON rooms(touched)",
    "CREATE TABLE IF NOT EXISTS events ("
    " room TEXT NOT NULL REFERENCES rooms(name) ON DELETE CASCADE,"
    " seq INTEGER NOT NULL, body TEXT NOT NULL, state TEXT,"
    " PRIMARY KEY (room, seq)) WITHOUT ROWID",
    "CREATE TABLE IF NOT EXISTS replays ("
    " id TEXT PRIMARY KEY, body TEXT NOT NULL, created INTEGER NOT NULL,"
    " opened INTEGER NOT NULL DEFAULT 0) WITHOUT ROWID",
    "CREATE TABLE IF NOT EXISTS push_subscriptions ("
    " room TEXT NOT NULL REFERENCES rooms(name) ON DELETE CASCADE,"
    " seat INTEGER NOT NULL, endpoint TEXT NOT NULL, p256dh TEXT NOT NULL,"
    " auth TEXT NOT NULL, PRIMARY KEY (room, seat)) WITHOUT ROWID",
    "CREATE TABLE IF NOT EXISTS server_values ("
    " name TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID",
    "CREATE TABLE IF NOT EXISTS clocks ("
    " room TEXT PRIMARY KEY REFERENCES rooms(name) ON DELETE CASCADE,"
    " deadline INTEGER NOT NULL, remind_at INTEGER NOT NULL) WITHOUT ROWID",
};

// Finalizes a statement when the scope ends (one-off statements).
struct Statement {
    sqlite3_stmt* s = nullptr;
    ~Statement() { sqlite3_finalize(s); }
};

void bindText(sqlite3_stmt* s, int i, const std::string& v) {
    sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
}

std::string columnText(sqlite3_stmt* s, int i) {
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
    bindText(s, 9, r.name);
}

// Errors after which the connection may hold a state it won't leave.
bool isIoError(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_FULL || primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN ||
           primary == SQLITE_NOMEM || primary == SQLITE_CORRUPT;
}

std::int64_t fileSize(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
}

// A busy handler that tries again every quarter millisecond, up to the
// limit: SQLite's own sleeps grow to 100 ms, so a checkpoint waiting on a
// writer that is seldom idle (or a writer waiting on a short checkpoint)
// waits far longer than it has to.
template <int LimitMs>
int retrySoon(void*, int count) {
    if (count >= LimitMs * 4) return 0;
    usleep(250);
    return 1;
}

}  // namespace

SqliteRoomStore::~SqliteRoomStore() {
    close();
}

void SqliteRoomStore::close() {
    if (background_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        background_.join();
    }
    closeConnection();
    // Only now: closing any descriptor of the file drops the process's
    // POSIX locks on it, SQLite's among them.
    if (lockFd_ >= 0) {
        ::close(lockFd_);
        lockFd_ = -1;
    }
}

void SqliteRoomStore::closeConnection() {
    for (sqlite3_stmt** s : {&load_, &insert_, &update_, &updateUntouched_, &event_, &events_,
                             &base_, &between_, &settings_, &begin_, &commit_, &rollback_}) {
        sqlite3_finalize(*s);
        *s = nullptr;
    }
    if (db_ != nullptr) {
        sqlite3_close(db_);
        db_ = nullptr;
    }
}

std::string SqliteRoomStore::lastError() const {
    if (!error_.empty()) return error_;
    return db_ ? sqlite3_errmsg(db_) : "no database";
}

bool SqliteRoomStore::fail(int rc) {
    error_ = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    if (isIoError(rc)) broken_ = true;
    return false;
}

bool SqliteRoomStore::exec(const char* sql) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool SqliteRoomStore::step(sqlite3_stmt* s) {
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    return rc == SQLITE_DONE || fail(rc);
}

sqlite3_stmt* SqliteRoomStore::prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
        return nullptr;
    }
    return s;
}

bool SqliteRoomStore::open(const std::string& path, std::string& error, const Options& options) {
    close();
    path_ = path;
    options_ = options;
    if (options_.serve && !lock(error)) return false;
    if (!openConnection(error) || (options_.serve && !check(error))) {
        close();
        return false;
    }
    Statement count{prepare("SELECT count(*) FROM rooms")};
    rooms_ = count.s && sqlite3_step(count.s) == SQLITE_ROW ? sqlite3_column_int64(count.s, 0) : 0;
    if (options_.serve) {
        stopping_ = false;
        background_ = std::thread([this] { background(); });
    }
    return true;
}

// One server a file: a second would split a room's seats between two
// processes, each with its own copy of the room.
bool SqliteRoomStore::lock(std::string& error) {
    lockFd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd_ < 0) {
        error = std::string(std::strerror(errno));
        return false;
    }
    if (flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        error = errno == EWOULDBLOCK ? "another server is using it" : std::strerror(errno);
        ::close(lockFd_);
        lockFd_ = -1;
        return false;
    }
    return true;
}

// A damaged file is refused rather than served half: a resume would be
// told a room's events end where a bad page begins.
bool SqliteRoomStore::check(std::string& error) {
    Statement s{prepare("PRAGMA quick_check(8)")};
    if (!s.s) {
        error = "damaged: " + std::string(sqlite3_errmsg(db_));
        return false;
    }
    std::string found;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(s.s)) == SQLITE_ROW) {
        const std::string line = columnText(s.s, 0);
        if (line == "ok") return true;
        found += (found.empty() ? "" : "; ") + line;
    }
    error = "damaged: " + (found.empty() ? std::string(sqlite3_errmsg(db_)) : found);
    return false;
}

bool SqliteRoomStore::openConnection(std::string& error) {
    if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        error = db_ ? sqlite3_errmsg(db_) : "out of memory";
        closeConnection();
        return false;
    }
    sqlite3_busy_handler(db_, retrySoon<2000>, nullptr);
    // WAL with NORMAL sync: a commit survives the process dying at any point
    // (kill -9); only a power cut may lose the last commits. Checkpoints are
    // the background thread's.
    bool ok = exec("PRAGMA journal_mode=WAL") && exec("PRAGMA synchronous=NORMAL") &&
              exec("PRAGMA foreign_keys=ON");
    for (const char* sql : kSchema) ok = ok && exec(sql);
    // Files from before: replays timed from when they were shared, and
    // events whose body holds the state (a null `state`).
    ok = ok && addColumn("replays", "opened", "INTEGER NOT NULL DEFAULT 0") &&
         addColumn("events", "state", "TEXT");
    if (!ok) {
        error = sqlite3_errmsg(db_);
        closeConnection();
        return false;
    }
    {
        Statement page{prepare("PRAGMA page_size")};
        if (page.s && sqlite3_step(page.s) == SQLITE_ROW) pageSize_ = sqlite3_column_int(page.s, 0);
    }
    if (options_.serve) {
        // The background thread checkpoints; this hook wakes it early when
        // the -wal grows fast.
        exec("PRAGMA wal_autocheckpoint=0");
        sqlite3_wal_hook(db_, walHook, this);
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
    updateUntouched_ = prepare(
        "UPDATE rooms SET settings = ?1, state = ?2, blue_token = ?3, red_token = ?4,"
        " blue_seq = ?5, red_seq = ?6, last_event = ?7 WHERE name = ?9");
    event_ = prepare("INSERT INTO events (room, seq, body, state) VALUES (?1, ?2, ?3, ?4)");
    events_ = prepare(
        "SELECT seq, body, state FROM events WHERE room = ?1 AND seq > ?2 ORDER BY seq LIMIT ?3");
    // The latest event at or before ?2 that holds its state.
    base_ = prepare(
        "SELECT seq, body, state FROM events WHERE room = ?1 AND seq <= ?2"
        " AND (state IS NULL OR state <> '') ORDER BY seq DESC LIMIT 1");
    between_ = prepare(
        "SELECT seq, body, state FROM events WHERE room = ?1 AND seq > ?2 AND seq <= ?3"
        " ORDER BY seq");
    settings_ = prepare("SELECT settings FROM rooms WHERE name = ?1");
    // Prepared too: a commit should not parse its BEGIN and COMMIT.
    begin_ = prepare("BEGIN IMMEDIATE");
    commit_ = prepare("COMMIT");
    rollback_ = prepare("ROLLBACK");
    if (!load_ || !insert_ || !update_ || !updateUntouched_ || !event_ || !events_ || !base_ ||
        !between_ || !settings_ || !begin_ || !commit_ || !rollback_) {
        error = sqlite3_errmsg(db_);
        closeConnection();
        return false;
    }
    broken_ = false;
    return true;
}

// After an I/O error the connection is made anew, so a disk that was full
// and has room again takes the next write.
bool SqliteRoomStore::reopenIfBroken() {
    if (!broken_ && db_ != nullptr) return true;
    closeConnection();
    std::string error;
    if (!openConnection(error)) {
        error_ = error;
        broken_ = true;
        return false;
    }
    return true;
}

int SqliteRoomStore::walHook(void* p, sqlite3*, const char*, int frames) {
    auto& store = *static_cast<SqliteRoomStore*>(p);
    // A frame is a page and its 24-byte header.
    store.walInUse_ = static_cast<std::int64_t>(frames) * (store.pageSize_ + 24);
    if (store.walInUse_ < store.options_.walLimitBytes / 4) return SQLITE_OK;
    {
        std::lock_guard<std::mutex> lock(store.mutex_);
        if (store.walFull_) return SQLITE_OK;
        store.walFull_ = true;
    }
    store.wake_.notify_all();
    return SQLITE_OK;
}

std::int64_t SqliteRoomStore::walBytes() const {
    return fileSize(path_ + "-wal");
}

void SqliteRoomStore::background() {
    // Copying back gives way to the serving thread on a shared core, yet
    // is never starved of it: past three quarters of the limit the writes
    // wait for it (holdBackWrites).
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        logLine("the checkpoint thread cannot open the database: " +
                std::string(db ? sqlite3_errmsg(db) : "out of memory"));
        sqlite3_close(db);
        return;
    }
    sqlite3_busy_handler(db, retrySoon<1000>, nullptr);
    sqlite3_exec(db, "PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr);
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        wake_.wait_for(lock, kCheckpointEvery, [this] {
            return stopping_ || walFull_ || sweepRooms_ != 0 || sweepReplays_ != 0;
        });
        if (stopping_) break;
        walFull_ = false;  // set again by a commit while this one runs
        const std::int64_t rooms = sweepRooms_;
        const std::int64_t replays = sweepReplays_;
        sweepRooms_ = sweepReplays_ = 0;
        lock.unlock();
        // A connection that has never read the file has not opened its -wal
        // either, and checkpoints nothing.
        sqlite3_exec(db, "SELECT 1 FROM sqlite_master LIMIT 1", nullptr, nullptr, nullptr);
        // Passive copies what it can without holding up a commit, and when
        // it reaches the end the next commit starts the -wal over; past a
        // quarter of the limit the thread is woken early for it. A writer
        // that never pauses keeps it from the end, so past half the limit a
        // restarting one holds the writer (for its fsyncs: so only then),
        // copies the little that passive ones left and has the next commit
        // write from the start of the file, which so stays under the limit.
        int frames = 0;
        int copied = 0;
        for (int i = 0; i < 4; ++i) {
            if (sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &frames,
                                          &copied) != SQLITE_OK ||
                frames - copied < kFewFrames) {
                break;
            }
        }
        if (walInUse_ >= options_.walLimitBytes / 2 &&
            sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_RESTART, nullptr, nullptr) ==
                SQLITE_OK) {
            walInUse_ = 0;  // the next commit writes from the start of the file
        }
        wake_.notify_all();
        if (rooms != 0 || replays != 0) sweepOn(db, rooms, replays);
        lock.lock();
    }
    lock.unlock();
    sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_close(db);
}

void SqliteRoomStore::sweepLater(std::int64_t roomsBefore, std::int64_t replaysBefore) {
    if (!background_.joinable()) {
        removeIdle(roomsBefore);
        removeUnopenedReplays(replaysBefore);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        sweepRooms_ = roomsBefore;
        sweepReplays_ = replaysBefore;
    }
    wake_.notify_all();
}

void SqliteRoomStore::sweepOn(sqlite3* db, std::int64_t roomsBefore, std::int64_t replaysBefore) {
    struct Sweep {
        const char* sql;
        std::int64_t before;
        const char* what;
    };
    const Sweep sweeps[] = {
        {"DELETE FROM rooms WHERE name IN"
         " (SELECT name FROM rooms WHERE touched < ?1 LIMIT ?2)",
         roomsBefore, "rooms idle for 7 days"},
        {"DELETE FROM replays WHERE id IN"
         " (SELECT id FROM replays WHERE max(created, opened) < ?1 LIMIT ?2)",
         replaysBefore, "replays not opened for 90 days"},
    };
    for (int k = 0; k < 2; ++k) {
        const Sweep& sw = sweeps[k];
        Statement s;
        if (sqlite3_prepare_v2(db, sw.sql, -1, &s.s, nullptr) != SQLITE_OK) continue;
        std::int64_t removed = 0;
        for (;;) {
            sqlite3_bind_int64(s.s, 1, sw.before);
            sqlite3_bind_int(s.s, 2, kSweepPiece);
            const int rc = sqlite3_step(s.s);
            sqlite3_reset(s.s);
            if (rc != SQLITE_DONE) break;
            const int n = sqlite3_changes(db);
            removed += n;
            if (k == 0) rooms_ -= n;
            if (n < kSweepPiece) break;
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) break;
        }
        if (removed > 0) logLine("removed " + std::to_string(removed) + " " + sw.what);
    }
}

std::optional<SqliteRoomStore::Room> SqliteRoomStore::load(const std::string& name) {
    if (!reopenIfBroken()) return std::nullopt;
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
    sqlite3_reset(load_);
    return r;
}

bool SqliteRoomStore::insert(const Room& room) {
    if (!reopenIfBroken()) return false;
    sqlite3_reset(insert_);
    bindRoom(insert_, room);
    if (!step(insert_)) return false;
    ++rooms_;
    return true;
}

// Writes faster than the checkpoints copy them back wait here, so the -wal
// stays under its limit: past three quarters of it, for a checkpoint.
void SqliteRoomStore::holdBackWrites() {
    if (!background_.joinable() || walInUse_ < options_.walLimitBytes / 4 * 3) return;
    std::unique_lock<std::mutex> lock(mutex_);
    walFull_ = true;
    wake_.notify_all();
    wake_.wait_for(lock, std::chrono::seconds(2),
                   [this] { return stopping_ || walInUse_ < options_.walLimitBytes / 4 * 3; });
}

bool SqliteRoomStore::commit(const std::vector<Change>& changes) {
    if (!reopenIfBroken()) return false;
    holdBackWrites();
    error_.clear();
    if (!step(begin_)) return false;
    bool ok = true;
    for (const Change& c : changes) {
        sqlite3_stmt* update = c.touched ? update_ : updateUntouched_;
        bindRoom(update, c.room);
        ok = step(update);
        if (ok && sqlite3_changes(db_) != 1) {
            error_ = "room " + c.room.name + " is gone";
            ok = false;
        }
        for (const NewEvent& e : c.events) {
            if (!ok) break;
            bindText(event_, 1, c.room.name);
            sqlite3_bind_int64(event_, 2, e.seq);
            bindText(event_, 3, e.body);
            bindText(event_, 4, e.state);
            ok = step(event_);
        }
        if (ok && c.clock) ok = writeClock(c.room.name, *c.clock);
        if (!ok) break;
    }
    if (ok && step(commit_)) return true;
    // The first failure's error is the one to tell; the rollback's (often
    // "no transaction is active", SQLite having rolled back already) isn't.
    const std::string why = error_;
    if (!sqlite3_get_autocommit(db_)) sqlite3_step(rollback_);
    sqlite3_reset(rollback_);
    error_ = why;
    return false;
}

std::optional<std::string> SqliteRoomStore::settingsOf(const std::string& name) {
    bindText(settings_, 1, name);
    std::optional<std::string> out;
    if (sqlite3_step(settings_) == SQLITE_ROW) out = columnText(settings_, 0);
    sqlite3_reset(settings_);
    return out;
}

namespace {

// A row of (seq, body, state) as read back.
RoomStore::Stored storedRow(sqlite3_stmt* s) {
    RoomStore::Stored r;
    r.seq = sqlite3_column_int64(s, 0);
    r.body = columnText(s, 1);
    r.whole = sqlite3_column_type(s, 2) == SQLITE_NULL;
    r.state = columnText(s, 2);
    return r;
}

}  // namespace

std::optional<RoomStore::Stored> SqliteRoomStore::latestWithState(const std::string& name,
                                                                  std::int64_t after) {
    bindText(base_, 1, name);
    sqlite3_bind_int64(base_, 2, after);
    std::optional<Stored> out;
    if (sqlite3_step(base_) == SQLITE_ROW) out = storedRow(base_);
    sqlite3_reset(base_);
    return out;
}

std::vector<std::string> SqliteRoomStore::bodiesBetween(const std::string& name, std::int64_t from,
                                                        std::int64_t to) {
    std::vector<std::string> out;
    bindText(between_, 1, name);
    sqlite3_bind_int64(between_, 2, from);
    sqlite3_bind_int64(between_, 3, to);
    while (sqlite3_step(between_) == SQLITE_ROW) out.push_back(columnText(between_, 1));
    sqlite3_reset(between_);
    return out;
}

std::vector<RoomStore::Stored> SqliteRoomStore::storedAfter(const std::string& name,
                                                            std::int64_t after, int limit) {
    std::vector<Stored> rows;
    bindText(events_, 1, name);
    sqlite3_bind_int64(events_, 2, after);
    sqlite3_bind_int(events_, 3, limit);
    while (sqlite3_step(events_) == SQLITE_ROW) rows.push_back(storedRow(events_));
    sqlite3_reset(events_);
    return rows;
}

int SqliteRoomStore::removeBefore(const char* sql, std::int64_t before) {
    Statement s{prepare(sql)};
    if (!s.s) return 0;
    sqlite3_bind_int64(s.s, 1, before);
    if (sqlite3_step(s.s) != SQLITE_DONE) return 0;
    return sqlite3_changes(db_);
}

int SqliteRoomStore::removeIdle(std::int64_t before) {
    const int n = removeBefore("DELETE FROM rooms WHERE touched < ?1", before);
    rooms_ -= n;
    return n;
}

bool SqliteRoomStore::addColumn(const char* table, const char* column, const char* definition) {
    const std::string find = std::string("SELECT 1 FROM pragma_table_info('") + table +
                             "') WHERE name = '" + column + "'";
    Statement s{prepare(find.c_str())};
    if (!s.s) return false;
    const int found = sqlite3_step(s.s);
    if (found == SQLITE_ROW) return true;
    const std::string alter =
        std::string("ALTER TABLE ") + table + " ADD COLUMN " + column + " " + definition;
    return found == SQLITE_DONE && exec(alter.c_str());
}

bool SqliteRoomStore::putReplay(const std::string& id, const std::string& body, std::int64_t now) {
    if (!reopenIfBroken()) return false;
    Statement s{prepare("INSERT INTO replays (id, body, created, opened) VALUES (?1, ?2, ?3, ?3)")};
    if (!s.s) return false;
    bindText(s.s, 1, id);
    bindText(s.s, 2, body);
    sqlite3_bind_int64(s.s, 3, now);
    const int rc = sqlite3_step(s.s);
    return rc == SQLITE_DONE || fail(rc);
}

int SqliteRoomStore::removeUnopenedReplays(std::int64_t before) {
    return removeBefore("DELETE FROM replays WHERE max(created, opened) < ?1", before);
}

std::int64_t SqliteRoomStore::replayCount() {
    if (!reopenIfBroken()) return 0;
    Statement s{prepare("SELECT COUNT(*) FROM replays")};
    if (!s.s || sqlite3_step(s.s) != SQLITE_ROW) return 0;
    return sqlite3_column_int64(s.s, 0);
}

std::optional<std::string> SqliteRoomStore::getReplay(const std::string& id, std::int64_t now) {
    if (!reopenIfBroken()) return std::nullopt;
    Statement s{prepare("SELECT body FROM replays WHERE id = ?1")};
    if (!s.s) return std::nullopt;
    bindText(s.s, 1, id);
    if (sqlite3_step(s.s) != SQLITE_ROW) return std::nullopt;
    std::string body = columnText(s.s, 0);
    sqlite3_reset(s.s);
    // A link still being opened keeps its replay; a failed write only
    // shortens how long it is kept.
    Statement opened{prepare("UPDATE replays SET opened = ?2 WHERE id = ?1 AND opened < ?2")};
    if (opened.s) {
        bindText(opened.s, 1, id);
        sqlite3_bind_int64(opened.s, 2, now);
        sqlite3_step(opened.s);
    }
    return body;
}

bool SqliteRoomStore::putSubscription(const std::string& room, int seat,
                                      const PushSubscription& subscription) {
    if (!reopenIfBroken()) return false;
    Statement s{
        prepare("INSERT OR REPLACE INTO push_subscriptions (room, seat, endpoint, p256dh, auth)"
                " VALUES (?1, ?2, ?3, ?4, ?5)")};
    if (!s.s) return false;
    bindText(s.s, 1, room);
    sqlite3_bind_int(s.s, 2, seat);
    bindText(s.s, 3, subscription.endpoint);
    bindText(s.s, 4, subscription.p256dh);
    bindText(s.s, 5, subscription.auth);
    const int rc = sqlite3_step(s.s);
    return rc == SQLITE_DONE || fail(rc);
}

std::optional<RoomStore::PushSubscription> SqliteRoomStore::subscription(const std::string& room,
                                                                         int seat) {
    if (!reopenIfBroken()) return std::nullopt;
    Statement s{prepare(
        "SELECT endpoint, p256dh, auth FROM push_subscriptions WHERE room = ?1 AND seat = ?2")};
    if (!s.s) return std::nullopt;
    bindText(s.s, 1, room);
    sqlite3_bind_int(s.s, 2, seat);
    if (sqlite3_step(s.s) != SQLITE_ROW) return std::nullopt;
    return PushSubscription{columnText(s.s, 0), columnText(s.s, 1), columnText(s.s, 2)};
}

bool SqliteRoomStore::removeSubscription(const std::string& room, int seat,
                                         const std::string& endpoint) {
    if (!reopenIfBroken()) return false;
    Statement s{
        prepare("DELETE FROM push_subscriptions WHERE room = ?1 AND seat = ?2"
                " AND (?3 = '' OR endpoint = ?3)")};
    if (!s.s) return false;
    bindText(s.s, 1, room);
    sqlite3_bind_int(s.s, 2, seat);
    bindText(s.s, 3, endpoint);
    const int rc = sqlite3_step(s.s);
    return rc == SQLITE_DONE || fail(rc);
}

std::optional<std::string> SqliteRoomStore::serverValue(const std::string& name) {
    if (!reopenIfBroken()) return std::nullopt;
    Statement s{prepare("SELECT value FROM server_values WHERE name = ?1")};
    if (!s.s) return std::nullopt;
    bindText(s.s, 1, name);
    if (sqlite3_step(s.s) != SQLITE_ROW) return std::nullopt;
    return columnText(s.s, 0);
}

bool SqliteRoomStore::putServerValue(const std::string& name, const std::string& value) {
    if (!reopenIfBroken()) return false;
    Statement s{prepare("INSERT OR REPLACE INTO server_values (name, value) VALUES (?1, ?2)")};
    if (!s.s) return false;
    bindText(s.s, 1, name);
    bindText(s.s, 2, value);
    const int rc = sqlite3_step(s.s);
    return rc == SQLITE_DONE || fail(rc);
}

bool SqliteRoomStore::writeClock(const std::string& name, const Clock& clock) {
    Statement s{prepare(clock.deadline == 0
                            ? "DELETE FROM clocks WHERE room = ?1"
                            : "INSERT INTO clocks (room, deadline, remind_at) VALUES (?1, ?2, ?3)"
                              " ON CONFLICT(room) DO UPDATE SET deadline = ?2, remind_at = ?3")};
    if (!s.s) return fail(SQLITE_ERROR);
    bindText(s.s, 1, name);
    if (clock.deadline != 0) {
        sqlite3_bind_int64(s.s, 2, clock.deadline);
        sqlite3_bind_int64(s.s, 3, clock.remindAt);
    }
    const int rc = sqlite3_step(s.s);
    return rc == SQLITE_DONE || fail(rc);
}

std::vector<std::pair<std::string, RoomStore::Clock>> SqliteRoomStore::clocks() {
    std::vector<std::pair<std::string, Clock>> out;
    if (!reopenIfBroken()) return out;
    Statement s{prepare("SELECT room, deadline, remind_at FROM clocks")};
    while (s.s && sqlite3_step(s.s) == SQLITE_ROW) {
        out.emplace_back(columnText(s.s, 0),
                         Clock{sqlite3_column_int64(s.s, 1), sqlite3_column_int64(s.s, 2)});
    }
    return out;
}

std::optional<RoomStore::Clock> SqliteRoomStore::clockOf(const std::string& name) {
    if (!reopenIfBroken()) return std::nullopt;
    Statement s{prepare("SELECT deadline, remind_at FROM clocks WHERE room = ?1")};
    if (!s.s) return std::nullopt;
    bindText(s.s, 1, name);
    if (sqlite3_step(s.s) != SQLITE_ROW) return std::nullopt;
    return Clock{sqlite3_column_int64(s.s, 0), sqlite3_column_int64(s.s, 1)};
}

}  // namespace pucklane::server
