#include "PostgresRoomStore.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "Metrics.h"

namespace pucklane::server {

namespace {

constexpr const char* kChannel = "pucklane_events";
constexpr int kSweepPiece = 200;
// Statements a commit sends before it reads their results, so neither
// side's socket buffer fills while the other waits.
constexpr std::size_t kPipelineDepth = 256;
constexpr auto kRetryFirst = std::chrono::milliseconds(100);
constexpr auto kRetryMost = std::chrono::seconds(5);
constexpr auto kRecountEvery = std::chrono::seconds(60);
// Any two servers making the tables at once take turns on this lock.
constexpr const char* kSchemaLock = "SELECT pg_advisory_xact_lock(7021553)";

// The tables, made where missing; a table is added by adding its statement
// (and the same to SqliteRoomStore's list).
constexpr const char* kSchema[] = {
    "CREATE TABLE IF NOT EXISTS rooms ("
    " name TEXT PRIMARY KEY, settings TEXT NOT NULL, state TEXT NOT NULL,"
    " blue_token TEXT NOT NULL, red_token TEXT NOT NULL,"
    " blue_seq BIGINT NOT NULL, red_seq BIGINT NOT NULL,"
    " last_event BIGINT NOT NULL, touched BIGINT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS rooms_touched ON rooms(touched)",
    "CREATE TABLE IF NOT EXISTS events ("
    " room TEXT NOT NULL REFERENCES rooms(name) ON DELETE CASCADE,"
    " seq BIGINT NOT NULL, body TEXT NOT NULL, state TEXT,"
    " PRIMARY KEY (room, seq))",
    "CREATE TABLE IF NOT EXISTS replays ("
    " id TEXT PRIMARY KEY, body TEXT NOT NULL, created BIGINT NOT NULL,"
    " opened BIGINT NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS push_subscriptions ("
    " room TEXT NOT NULL REFERENCES rooms(name) ON DELETE CASCADE,"
    " seat INTEGER NOT NULL, endpoint TEXT NOT NULL, p256dh TEXT NOT NULL,"
    " auth TEXT NOT NULL, PRIMARY KEY (room, seat))",
    "CREATE TABLE IF NOT EXISTS server_values (name TEXT PRIMARY KEY, value TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS clocks ("
    " room TEXT PRIMARY KEY REFERENCES rooms(name) ON DELETE CASCADE,"
    " deadline BIGINT NOT NULL, remind_at BIGINT NOT NULL)",
};

struct Prepared {
    const char* name;
    const char* sql;
};
constexpr Prepared kStatements[] = {
    {"begin", "BEGIN"},
    {"load",
     "SELECT settings, state, blue_token, red_token, blue_seq, red_seq, last_event, touched"
     " FROM rooms WHERE name = $1"},
    {"insert",
     "INSERT INTO rooms (settings, state, blue_token, red_token, blue_seq, red_seq,"
     " last_event, touched, name) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)"},
    {"update",
     "UPDATE rooms SET settings = $1, state = $2, blue_token = $3, red_token = $4,"
     " blue_seq = $5, red_seq = $6, last_event = $7, touched = $8 WHERE name = $9"},
    {"updateUntouched",
     "UPDATE rooms SET settings = $1, state = $2, blue_token = $3, red_token = $4,"
     " blue_seq = $5, red_seq = $6, last_event = $7 WHERE name = $9 AND $8::bigint IS NOT NULL"},
    {"event", "INSERT INTO events (room, seq, body, state) VALUES ($1, $2, $3, $4)"},
    {"notify", "SELECT pg_notify('pucklane_events', $1)"},
    {"events",
     "SELECT seq, body, state FROM events WHERE room = $1 AND seq > $2 ORDER BY seq LIMIT $3"},
    {"base",
     "SELECT seq, body, state FROM events WHERE room = $1 AND seq <= $2"
     " AND (state IS NULL OR state <> '') ORDER BY seq DESC LIMIT 1"},
    {"between",
     "SELECT seq, body, state FROM events WHERE room = $1 AND seq > $2 AND seq <= $3"
     " ORDER BY seq"},
    {"settings", "SELECT settings FROM rooms WHERE name = $1"},
    {"putReplay", "INSERT INTO replays (id, body, created, opened) VALUES ($1, $2, $3, $3)"},
    {"getReplay", "SELECT body FROM replays WHERE id = $1"},
    {"openReplay", "UPDATE replays SET opened = $2 WHERE id = $1 AND opened < $2"},
    {"replayCount", "SELECT count(*) FROM replays"},
    {"roomCount", "SELECT count(*) FROM rooms"},
    {"removeIdle", "DELETE FROM rooms WHERE touched < $1"},
    {"removeUnopened", "DELETE FROM replays WHERE GREATEST(created, opened) < $1"},
    {"sweepRooms",
     "DELETE FROM rooms WHERE name IN (SELECT name FROM rooms WHERE touched < $1 LIMIT $2)"},
    {"sweepReplays",
     "DELETE FROM replays WHERE id IN"
     " (SELECT id FROM replays WHERE GREATEST(created, opened) < $1 LIMIT $2)"},
    {"putSubscription",
     "INSERT INTO push_subscriptions (room, seat, endpoint, p256dh, auth)"
     " VALUES ($1, $2, $3, $4, $5) ON CONFLICT (room, seat) DO UPDATE"
     " SET endpoint = EXCLUDED.endpoint, p256dh = EXCLUDED.p256dh, auth = EXCLUDED.auth"},
    {"subscription",
     "SELECT endpoint, p256dh, auth FROM push_subscriptions WHERE room = $1 AND seat = $2"},
    {"removeSubscription",
     "DELETE FROM push_subscriptions WHERE room = $1 AND seat = $2"
     " AND ($3 = '' OR endpoint = $3)"},
    {"serverValue", "SELECT value FROM server_values WHERE name = $1"},
    {"putServerValue",
     "INSERT INTO server_values (name, value) VALUES ($1, $2)"
     " ON CONFLICT (name) DO UPDATE SET value = EXCLUDED.value"},
    {"removeClock", "DELETE FROM clocks WHERE room = $1"},
    {"putClock",
     "INSERT INTO clocks (room, deadline, remind_at) VALUES ($1, $2, $3)"
     " ON CONFLICT (room) DO UPDATE SET deadline = EXCLUDED.deadline,"
     " remind_at = EXCLUDED.remind_at"},
    {"clocks", "SELECT room, deadline, remind_at FROM clocks"},
    {"clockOf", "SELECT deadline, remind_at FROM clocks WHERE room = $1"},
};

std::vector<std::string> roomArgs(const RoomStore::Room& r) {
    return {r.settings,
            r.state,
            r.tokenHash[0],
            r.tokenHash[1],
            std::to_string(r.clientSeq[0]),
            std::to_string(r.clientSeq[1]),
            std::to_string(r.lastEvent),
            std::to_string(r.touched),
            r.name};
}

// Sends a prepared statement with text arguments, without waiting.
bool send(PGconn* c, const char* statement, const std::vector<std::string>& args) {
    std::vector<const char*> values;
    std::vector<int> lengths;
    for (const std::string& a : args) {
        values.push_back(a.c_str());
        lengths.push_back(static_cast<int>(a.size()));
    }
    return PQsendQueryPrepared(c, statement, static_cast<int>(args.size()), values.data(),
                               lengths.data(), nullptr, 0) == 1;
}

std::string trimmed(const char* message) {
    std::string s = message ? message : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s.empty() ? "no connection to the database" : s;
}

// A connection with a time limit on connecting and on every statement,
// named in pg_stat_activity for what it does.
PGconn* connectTo(const std::string& url, const char* name) {
    const char* keys[] = {"connect_timeout", "application_name", "options", "dbname", nullptr};
    const char* values[] = {"5", name, "-c statement_timeout=10000 -c client_min_messages=warning",
                            url.c_str(), nullptr};
    PGconn* c = PQconnectdbParams(keys, values, 1);
    // Notices and a dropped connection's message come back as errors where
    // they matter; not to stderr.
    PQsetNoticeProcessor(
        c, [](void*, const char*) {}, nullptr);
    return c;
}

bool execOk(PGconn* c, const char* sql) {
    PGresult* r = PQexec(c, sql);
    const ExecStatusType st = PQresultStatus(r);
    PQclear(r);
    return st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK;
}

std::int64_t number(const char* text) {
    return text ? std::strtoll(text, nullptr, 10) : 0;
}

// How long the background thread waits to try a dropped connection again.
std::chrono::milliseconds nextRetry(std::chrono::milliseconds now) {
    return std::min<std::chrono::milliseconds>(now * 2, kRetryMost);
}

}  // namespace

// A result, cleared when the scope ends.
struct PostgresRoomStore::Result {
    PGresult* r = nullptr;
    Result() = default;
    explicit Result(PGresult* p) : r(p) {}
    Result(Result&& o) noexcept : r(o.r) { o.r = nullptr; }
    Result& operator=(Result&&) = delete;
    ~Result() { PQclear(r); }
    bool done() const { return PQresultStatus(r) == PGRES_COMMAND_OK; }
    bool rows() const { return PQresultStatus(r) == PGRES_TUPLES_OK; }
    int count() const { return rows() ? PQntuples(r) : 0; }
    std::string text(int row, int col) const {
        return std::string(PQgetvalue(r, row, col),
                           static_cast<std::size_t>(PQgetlength(r, row, col)));
    }
    std::int64_t integer(int row, int col) const { return number(PQgetvalue(r, row, col)); }
    bool null(int row, int col) const { return PQgetisnull(r, row, col) == 1; }
    int changed() const { return static_cast<int>(number(PQcmdTuples(r))); }
    std::string sqlState() const {
        const char* s = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        return s ? s : "";
    }
};

PostgresRoomStore::~PostgresRoomStore() {
    close();
}

void PostgresRoomStore::close() {
    if (background_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        const char b = 0;
        if (write(wakeFds_[1], &b, 1) < 0) {
            // The thread sees `stopping_` within its poll's second.
        }
        background_.join();
    }
    for (int& fd : wakeFds_) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    if (db_ != nullptr) PQfinish(db_);
    db_ = nullptr;
}

std::string PostgresRoomStore::lastError() const {
    return error_.empty() ? "no database" : error_;
}

bool PostgresRoomStore::fail(const std::string& why) {
    error_ = why;
    return false;
}

bool PostgresRoomStore::open(const std::string& url, std::string& error, const Options& options) {
    close();
    url_ = url;
    options_ = options;
    if (!connect(error)) return false;
    {
        Result n(PQexecPrepared(db_, "roomCount", 0, nullptr, nullptr, nullptr, 0));
        rooms_ = n.count() == 1 ? n.integer(0, 0) : 0;
    }
    if (options_.serve) {
        if (pipe2(wakeFds_, O_CLOEXEC | O_NONBLOCK) != 0) {
            error = std::strerror(errno);
            close();
            return false;
        }
        stopping_ = false;
        background_ = std::thread([this] { background(); });
    }
    return true;
}

// Connects, makes the tables where missing and prepares the statements.
bool PostgresRoomStore::connect(std::string& error) {
    if (db_ != nullptr) PQfinish(db_);
    db_ = connectTo(url_, "pucklane-server");
    if (PQstatus(db_) != CONNECTION_OK) {
        error = trimmed(PQerrorMessage(db_));
        PQfinish(db_);
        db_ = nullptr;
        return false;
    }
    bool ok = execOk(db_, "BEGIN") && execOk(db_, kSchemaLock);
    for (const char* sql : kSchema) ok = ok && execOk(db_, sql);
    ok = ok && execOk(db_, "COMMIT");
    for (const Prepared& p : kStatements) {
        if (!ok) break;
        Result r(PQprepare(db_, p.name, p.sql, 0, nullptr));
        ok = r.done();
    }
    if (!ok) {
        error = trimmed(PQerrorMessage(db_));
        PQfinish(db_);
        db_ = nullptr;
        return false;
    }
    ownBackend_ = PQbackendPID(db_);
    return true;
}

bool PostgresRoomStore::ready() {
    if (db_ != nullptr && PQstatus(db_) == CONNECTION_OK) return true;
    std::string error;
    return connect(error) || fail(error);
}

PostgresRoomStore::Result PostgresRoomStore::run(const char* statement,
                                                 const std::vector<std::string>& args) {
    if (!ready()) return Result();
    if (!send(db_, statement, args)) {
        fail(trimmed(PQerrorMessage(db_)));
        return Result();
    }
    Result out(PQgetResult(db_));
    while (PGresult* more = PQgetResult(db_)) PQclear(more);
    if (!out.done() && !out.rows()) fail(trimmed(PQerrorMessage(db_)));
    return out;
}

std::optional<RoomStore::Room> PostgresRoomStore::load(const std::string& name) {
    const Result r = run("load", {name});
    if (r.count() != 1) return std::nullopt;
    Room room;
    room.name = name;
    room.settings = r.text(0, 0);
    room.state = r.text(0, 1);
    room.tokenHash[0] = r.text(0, 2);
    room.tokenHash[1] = r.text(0, 3);
    room.clientSeq[0] = r.integer(0, 4);
    room.clientSeq[1] = r.integer(0, 5);
    room.lastEvent = r.integer(0, 6);
    room.touched = r.integer(0, 7);
    return room;
}

bool PostgresRoomStore::insert(const Room& room) {
    if (!run("insert", roomArgs(room)).done()) return false;
    ++rooms_;
    return true;
}

// The whole batch in one transaction, its statements pipelined: BEGIN,
// each room's row and events, a notification of each room's last event,
// then COMMIT once every result is read and each row was there. A second
// server that wrote an event of the same number first fails it.
bool PostgresRoomStore::commit(const std::vector<Change>& changes) {
    if (!ready()) return false;
    error_.clear();
    // What each statement sent is, to read its result by: the room whose
    // row it updates (else null) and the event (else -1).
    struct Sent {
        const Change* change;
        std::int64_t seq;
    };
    std::vector<Sent> sent;
    bool ok = PQenterPipelineMode(db_) == 1;
    const auto readBack = [&]() {
        ok = PQpipelineSync(db_) == 1 && ok;
        for (const Sent& s : sent) {
            Result r(PQgetResult(db_));
            while (PGresult* more = PQgetResult(db_)) PQclear(more);
            if (!ok) continue;
            if (r.r == nullptr) {
                ok = fail(trimmed(PQerrorMessage(db_)));
            } else if (!r.done() && !r.rows()) {
                const std::string state = r.sqlState();
                const std::string room = s.change ? s.change->room.name : "";
                if (state == "23505" && s.change != nullptr) {
                    ok = fail("room " + room + " has an event " + std::to_string(s.seq) +
                              " already: another server wrote it");
                } else if (state == "23503" && s.change != nullptr) {
                    ok = fail("room " + room + " is gone");
                } else {
                    ok = fail(trimmed(PQresultErrorMessage(r.r)));
                }
            } else if (s.change != nullptr && s.seq < 0 && r.changed() != 1) {
                ok = fail("room " + s.change->room.name + " is gone");
            }
        }
        Result sync(PQgetResult(db_));
        if (PQresultStatus(sync.r) != PGRES_PIPELINE_SYNC) {
            ok = ok && fail(trimmed(PQerrorMessage(db_)));
        }
        sent.clear();
    };
    const auto queue = [&](const char* statement, const std::vector<std::string>& args,
                           const Change* change, std::int64_t seq) {
        if (!ok) return;
        if (!send(db_, statement, args)) {
            ok = fail(trimmed(PQerrorMessage(db_)));
            return;
        }
        sent.push_back({change, seq});
        if (sent.size() >= kPipelineDepth) readBack();
    };
    queue("begin", {}, nullptr, -1);
    for (const Change& c : changes) {
        queue(c.touched ? "update" : "updateUntouched", roomArgs(c.room), &c, -1);
        for (const NewEvent& e : c.events) {
            queue("event", {c.room.name, std::to_string(e.seq), e.body, e.state}, &c, e.seq);
        }
        if (c.clock && c.clock->deadline == 0) {
            queue("removeClock", {c.room.name}, nullptr, -1);
        } else if (c.clock) {
            queue(
                "putClock",
                {c.room.name, std::to_string(c.clock->deadline), std::to_string(c.clock->remindAt)},
                nullptr, -1);
        }
        if (!c.events.empty()) {
            queue("notify", {std::to_string(c.events.back().seq) + " " + c.room.name}, nullptr, -1);
        }
    }
    if (PQpipelineStatus(db_) == PQ_PIPELINE_ON) readBack();
    PQexitPipelineMode(db_);
    if (ok) {
        Result r(PQexec(db_, "COMMIT"));
        // A transaction that failed unseen ends with ROLLBACK's tag.
        ok = (r.done() && std::strcmp(PQcmdStatus(r.r), "COMMIT") == 0) ||
             fail(trimmed(PQerrorMessage(db_)));
    }
    if (!ok && PQstatus(db_) == CONNECTION_OK && PQtransactionStatus(db_) != PQTRANS_IDLE) {
        execOk(db_, "ROLLBACK");
    }
    return ok;
}

std::optional<std::string> PostgresRoomStore::settingsOf(const std::string& name) {
    const Result r = run("settings", {name});
    if (r.count() != 1) return std::nullopt;
    return r.text(0, 0);
}

namespace {

std::vector<std::string> eventArgs(const std::string& name, std::int64_t a, std::int64_t b) {
    return {name, std::to_string(a), std::to_string(b)};
}

}  // namespace

std::vector<RoomStore::Stored> PostgresRoomStore::storedAfter(const std::string& name,
                                                              std::int64_t after, int limit) {
    const Result r = run("events", eventArgs(name, after, limit));
    std::vector<Stored> out;
    for (int i = 0; i < r.count(); ++i) {
        out.push_back(Stored{r.integer(i, 0), r.text(i, 1), r.null(i, 2), r.text(i, 2)});
    }
    return out;
}

std::optional<RoomStore::Stored> PostgresRoomStore::latestWithState(const std::string& name,
                                                                    std::int64_t after) {
    const Result r = run("base", {name, std::to_string(after)});
    if (r.count() != 1) return std::nullopt;
    return Stored{r.integer(0, 0), r.text(0, 1), r.null(0, 2), r.text(0, 2)};
}

std::vector<std::string> PostgresRoomStore::bodiesBetween(const std::string& name,
                                                          std::int64_t from, std::int64_t to) {
    const Result r = run("between", eventArgs(name, from, to));
    std::vector<std::string> out;
    for (int i = 0; i < r.count(); ++i) out.push_back(r.text(i, 1));
    return out;
}

int PostgresRoomStore::removeIdle(std::int64_t before) {
    const Result r = run("removeIdle", {std::to_string(before)});
    const int n = r.done() ? r.changed() : 0;
    rooms_ -= n;
    return n;
}

int PostgresRoomStore::removeUnopenedReplays(std::int64_t before) {
    const Result r = run("removeUnopened", {std::to_string(before)});
    return r.done() ? r.changed() : 0;
}

bool PostgresRoomStore::putReplay(const std::string& id, const std::string& body,
                                  std::int64_t now) {
    return run("putReplay", {id, body, std::to_string(now)}).done();
}

std::optional<std::string> PostgresRoomStore::getReplay(const std::string& id, std::int64_t now) {
    std::string body;
    {
        const Result r = run("getReplay", {id});
        if (r.count() != 1) return std::nullopt;
        body = r.text(0, 0);
    }
    // A link still being opened keeps its replay; a failed write only
    // shortens how long it is kept.
    run("openReplay", {id, std::to_string(now)});
    return body;
}

std::int64_t PostgresRoomStore::replayCount() {
    const Result r = run("replayCount", {});
    return r.count() == 1 ? r.integer(0, 0) : 0;
}

void PostgresRoomStore::sweepLater(std::int64_t roomsBefore, std::int64_t replaysBefore) {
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
    const char b = 0;
    if (write(wakeFds_[1], &b, 1) < 0) {
        // Full: the thread is woken already.
    }
}

void PostgresRoomStore::sweepOn(PGconn* c, std::int64_t roomsBefore, std::int64_t replaysBefore) {
    struct Sweep {
        const char* statement;
        std::int64_t before;
        const char* what;
    };
    const Sweep sweeps[] = {
        {"sweepRooms", roomsBefore, "rooms idle for 7 days"},
        {"sweepReplays", replaysBefore, "replays not opened for 90 days"},
    };
    for (int k = 0; k < 2; ++k) {
        const Sweep& sw = sweeps[k];
        std::int64_t removed = 0;
        for (;;) {
            if (!send(c, sw.statement, {std::to_string(sw.before), std::to_string(kSweepPiece)})) {
                break;
            }
            Result r(PQgetResult(c));
            while (PGresult* more = PQgetResult(c)) PQclear(more);
            if (!r.done()) break;
            const int n = r.changed();
            removed += n;
            if (k == 0) rooms_ -= n;
            if (n < kSweepPiece) break;
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) break;
        }
        if (removed > 0) logLine("removed " + std::to_string(removed) + " " + sw.what);
    }
}

void PostgresRoomStore::watch(std::function<void()> wake) {
    std::lock_guard<std::mutex> lock(mutex_);
    wake_ = std::move(wake);
}

void PostgresRoomStore::addNews(const std::string& room, std::int64_t seq) {
    std::function<void()> wake;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (room.empty()) {
            newsAny_ = true;
        } else if (!newsAny_) {
            auto [it, added] = newsSeq_.emplace(room, seq);
            if (added) {
                newsOrder_.push_back(room);
            } else {
                it->second = std::max(it->second, seq);
            }
            // Too many rooms at once: the news becomes "any room", which the
            // serving thread reads from the rooms it holds.
            if (newsSeq_.size() > kNewsRooms) newsAny_ = true;
        }
        if (newsAny_) {
            newsSeq_.clear();
            newsOrder_.clear();
        }
        if (!woken_ && wake_) {
            woken_ = true;
            wake = wake_;
        }
    }
    if (wake) wake();
}

RoomStore::News PostgresRoomStore::takeNews() {
    std::lock_guard<std::mutex> lock(mutex_);
    News out;
    out.any = newsAny_;
    for (const std::string& room : newsOrder_) out.rooms.emplace_back(room, newsSeq_[room]);
    newsAny_ = false;
    newsSeq_.clear();
    newsOrder_.clear();
    woken_ = false;
    return out;
}

// The notifications that came: "SEQ ROOM" from other servers' commits.
void PostgresRoomStore::heard(PGconn* listener) {
    while (PGnotify* n = PQnotifies(listener)) {
        const std::string payload = n->extra ? n->extra : "";
        const bool own = n->be_pid == ownBackend_.load();
        PQfreemem(n);
        if (own) continue;
        const std::size_t space = payload.find(' ');
        const std::string seq = payload.substr(0, std::min(space, payload.size()));
        const std::string room = space == std::string::npos ? "" : payload.substr(space + 1);
        const bool digits =
            !seq.empty() && seq.size() < 16 &&
            std::all_of(seq.begin(), seq.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
        if (!digits || room.empty() || room.size() > 64) continue;
        addNews(room, number(seq.c_str()));
    }
}

void PostgresRoomStore::background() {
    PGconn* listener = nullptr;
    auto retry = kRetryFirst;
    auto recount = std::chrono::steady_clock::now() + kRecountEvery;
    bool listened = false;  // once: a connection made anew may have missed news
    bool told = false;      // the drop is logged once until it is back
    for (;;) {
        std::int64_t rooms = 0;
        std::int64_t replays = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) break;
            std::swap(rooms, sweepRooms_);
            std::swap(replays, sweepReplays_);
        }
        if (listener == nullptr || PQstatus(listener) != CONNECTION_OK) {
            listening_ = false;
            if (listener != nullptr) PQfinish(listener);
            listener = connectTo(url_, "pucklane-server listener");
            const std::string listen = std::string("LISTEN ") + kChannel;
            bool ok = PQstatus(listener) == CONNECTION_OK && execOk(listener, listen.c_str());
            for (const Prepared& p : kStatements) {
                if (!ok) break;
                Result r(PQprepare(listener, p.name, p.sql, 0, nullptr));
                ok = r.done();
            }
            if (!ok) {
                if (!told) logLine("the store's listener: " + trimmed(PQerrorMessage(listener)));
                told = true;
                PQfinish(listener);
                listener = nullptr;
                // Sweeps asked meanwhile wait for the connection.
                std::lock_guard<std::mutex> lock(mutex_);
                sweepRooms_ = std::max(sweepRooms_, rooms);
                sweepReplays_ = std::max(sweepReplays_, replays);
            } else {
                if (told) logLine("the store's listener is back");
                told = false;
                retry = kRetryFirst;
                if (listened) addNews("", -1);
                listened = true;
                listening_ = true;
            }
        }
        if (listener != nullptr && (rooms != 0 || replays != 0)) sweepOn(listener, rooms, replays);
        if (listener != nullptr && std::chrono::steady_clock::now() >= recount) {
            // Other servers make and sweep rooms too.
            recount = std::chrono::steady_clock::now() + kRecountEvery;
            if (send(listener, "roomCount", {})) {
                Result r(PQgetResult(listener));
                while (PGresult* more = PQgetResult(listener)) PQclear(more);
                if (r.count() == 1) rooms_ = r.integer(0, 0);
            }
        }
        if (listener != nullptr) heard(listener);
        pollfd fds[2] = {{wakeFds_[0], POLLIN, 0}, {-1, POLLIN, 0}};
        if (listener != nullptr) fds[1].fd = PQsocket(listener);
        const int wait = listener != nullptr ? 1000 : static_cast<int>(retry.count());
        if (listener == nullptr) retry = nextRetry(retry);
        if (poll(fds, 2, wait) > 0 && (fds[0].revents & POLLIN) != 0) {
            char buf[64];
            while (read(wakeFds_[0], buf, sizeof buf) > 0) {
            }
        }
        if (listener != nullptr && PQconsumeInput(listener) == 0) {
            PQfinish(listener);
            listener = nullptr;
        }
    }
    if (listener != nullptr) PQfinish(listener);
}

bool PostgresRoomStore::putSubscription(const std::string& room, int seat,
                                        const PushSubscription& subscription) {
    return run("putSubscription", {room, std::to_string(seat), subscription.endpoint,
                                   subscription.p256dh, subscription.auth})
        .done();
}

std::optional<RoomStore::PushSubscription> PostgresRoomStore::subscription(const std::string& room,
                                                                           int seat) {
    const Result r = run("subscription", {room, std::to_string(seat)});
    if (r.count() != 1) return std::nullopt;
    return PushSubscription{r.text(0, 0), r.text(0, 1), r.text(0, 2)};
}

bool PostgresRoomStore::removeSubscription(const std::string& room, int seat,
                                           const std::string& endpoint) {
    return run("removeSubscription", {room, std::to_string(seat), endpoint}).done();
}

std::optional<std::string> PostgresRoomStore::serverValue(const std::string& name) {
    const Result r = run("serverValue", {name});
    if (r.count() != 1) return std::nullopt;
    return r.text(0, 0);
}

bool PostgresRoomStore::putServerValue(const std::string& name, const std::string& value) {
    return run("putServerValue", {name, value}).done();
}

std::vector<std::pair<std::string, RoomStore::Clock>> PostgresRoomStore::clocks() {
    std::vector<std::pair<std::string, Clock>> out;
    const Result r = run("clocks", {});
    for (int i = 0; i < r.count(); ++i) {
        out.emplace_back(r.text(i, 0), Clock{r.integer(i, 1), r.integer(i, 2)});
    }
    return out;
}

std::optional<RoomStore::Clock> PostgresRoomStore::clockOf(const std::string& name) {
    const Result r = run("clockOf", {name});
    if (r.count() != 1) return std::nullopt;
    return Clock{r.integer(0, 0), r.integer(0, 1)};
}

}  // namespace pucklane::server
