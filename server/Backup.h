#pragma once

#include <string>

namespace pucklane::server {

// Copies of the rooms' SQLite database. A backup is taken beside a running
// server (a read of one moment, as `VACUUM INTO` writes it, which holds the
// server's writes back not at all); a restore puts one in place of the
// database while no server uses it.
class Backup {
  public:
    // Writes a consistent copy of `db` to `file`, which must not exist yet.
    static bool write(const std::string& db, const std::string& file, std::string& error);
    // Checks `file` whole (`PRAGMA integrity_check`), then makes it `db`,
    // the old database's -wal and -shm gone with it; refused while a server
    // holds `db`.
    static bool restore(const std::string& file, const std::string& db, std::string& error);
};

}  // namespace pucklane::server
