#include "Backup.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace pucklane::server {

namespace {

// A connection closed when it goes.
struct Db {
    sqlite3* db = nullptr;
    ~Db() { sqlite3_close(db); }
    std::string error() const { return db ? sqlite3_errmsg(db) : "out of memory"; }
};

bool exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

bool syncFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = fsync(fd) == 0;
    ::close(fd);
    return ok;
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// What `PRAGMA integrity_check` finds: empty when the file is whole.
std::string damage(const std::string& path) {
    Db d;
    if (sqlite3_open_v2(path.c_str(), &d.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        return d.error();
    }
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(d.db, "PRAGMA integrity_check(8)", -1, &s, nullptr) != SQLITE_OK) {
        return d.error();
    }
    std::string found;
    while (sqlite3_step(s) == SQLITE_ROW) {
        const auto* line = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        const std::string text = line ? line : "";
        if (text != "ok") found += (found.empty() ? "" : "; ") + text;
    }
    sqlite3_finalize(s);
    sqlite3_stmt* rooms = nullptr;
    if (found.empty() &&
        sqlite3_prepare_v2(d.db, "SELECT count(*) FROM rooms", -1, &rooms, nullptr) != SQLITE_OK) {
        found = "not a rooms database: " + d.error();
    }
    sqlite3_finalize(rooms);
    return found;
}

}  // namespace

bool Backup::write(const std::string& db, const std::string& file, std::string& error) {
    if (!exists(db)) {
        error = "no database " + db;
        return false;
    }
    // Claimed at once, so that two backups never write one file; VACUUM INTO
    // takes an empty file.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = file + ": " + (errno == EEXIST ? "exists already" : std::strerror(errno));
        return false;
    }
    ::close(fd);
    Db d;
    bool ok = sqlite3_open_v2(db.c_str(), &d.db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
    sqlite3_stmt* s = nullptr;
    if (ok) {
        sqlite3_busy_timeout(d.db, 5000);
        ok = sqlite3_prepare_v2(d.db, "VACUUM INTO ?1", -1, &s, nullptr) == SQLITE_OK &&
             sqlite3_bind_text(s, 1, file.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
             sqlite3_step(s) == SQLITE_DONE;
    }
    if (!ok) error = "cannot back " + db + " up: " + d.error();
    sqlite3_finalize(s);
    if (ok && !(syncFile(file) && syncFile(folderOf(file)))) {
        ok = false;
        error = file + ": " + std::strerror(errno);
    }
    if (!ok) std::remove(file.c_str());
    return ok;
}

bool Backup::restore(const std::string& file, const std::string& db, std::string& error) {
    if (!exists(file)) {
        error = "no backup " + file;
        return false;
    }
    // The lock a serving store takes on its file: held, no server can start
    // on the database until it has been replaced.
    const int lockFd = ::open(db.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd < 0 || flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        error = db + ": " +
                (lockFd >= 0 && errno == EWOULDBLOCK ? "a server is using it; stop it first"
                                                     : std::strerror(errno));
        if (lockFd >= 0) ::close(lockFd);
        return false;
    }
    // A copy beside the database, checked, then renamed over it: the
    // database is the old one or the whole backup, never half of it.
    const std::string copy = db + ".restoring";
    bool ok = false;
    {
        Db from;
        Db to;
        std::remove(copy.c_str());
        if (sqlite3_open_v2(file.c_str(), &from.db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            error = file + ": " + from.error();
        } else if (sqlite3_open_v2(copy.c_str(), &to.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                   nullptr) != SQLITE_OK) {
            error = copy + ": " + to.error();
        } else if (sqlite3_backup* b = sqlite3_backup_init(to.db, "main", from.db, "main");
                   b == nullptr) {
            error = copy + ": " + to.error();
        } else {
            const int rc = sqlite3_backup_step(b, -1);
            sqlite3_backup_finish(b);
            ok = rc == SQLITE_DONE;
            if (!ok) error = "cannot copy " + file + ": " + to.error();
        }
    }
    if (ok) {
        const std::string found = damage(copy);
        if (!found.empty()) {
            ok = false;
            error = file + " is damaged: " + found;
        }
    }
    // The old database's -wal would be read into the new one: it goes first.
    if (ok) {
        std::remove((db + "-wal").c_str());
        std::remove((db + "-shm").c_str());
        ok = syncFile(copy) && std::rename(copy.c_str(), db.c_str()) == 0 && syncFile(folderOf(db));
        if (!ok) error = db + ": " + std::strerror(errno);
    }
    if (!ok) std::remove(copy.c_str());
    ::close(lockFd);
    return ok;
}

}  // namespace pucklane::server
