#!/usr/bin/env python3
"""Backups of the rooms' database: one taken while rooms throw every 10 ms
is whole (PRAGMA integrity_check) and holds every event committed before
it began; it never overwrites a file; restoring it is refused while a
server runs, and then makes a database a server starts and plays on."""

import os
import sqlite3
import subprocess
import sys
import tempfile
import time

from serverlib import LOAD_RUN, Failures, Server, finish, wait_for

PACE = 0.01  # seconds between a bot's messages


def events(db):
    """Every (room, seq) committed in `db`, read in one transaction."""
    c = sqlite3.connect("file:%s?mode=ro" % db, uri=True)
    try:
        return set(c.execute("SELECT room, seq FROM events").fetchall())
    finally:
        c.close()


def integrity(db):
    c = sqlite3.connect(db)
    try:
        return c.execute("PRAGMA integrity_check").fetchall()
    finally:
        c.close()


def run(server_bin, *args):
    r = subprocess.run([server_bin] + list(args), capture_output=True, timeout=60)
    return r.returncode, r.stderr.decode()


def load(sim, url, rooms, seed):
    return subprocess.Popen([sim, "--online", url, "--rooms", str(rooms), "--bot", "random",
                             "--points", "21", "--seed", str(seed), "--pace", str(PACE)],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def main(server_bin, sim):
    f = Failures()
    with tempfile.TemporaryDirectory() as tmp:
        db = os.path.join(tmp, "rooms.db")
        backup = os.path.join(tmp, "backup.db")
        server = Server(server_bin, db, extra=LOAD_RUN + ["--seat-message-rate", "1000"]).start()
        busy = None
        try:
            busy = load(sim, server.url, 4, 3)
            f.check(wait_for(lambda: len(events(db)) > 200, 60), "the rooms throw")
            before = events(db)
            rc, err = run(server_bin, "--db", db, "--backup", backup)
            f.check(rc == 0, "a backup under load: %r %s" % (rc, err))
            during = len(events(db))
            f.check(wait_for(lambda: len(events(db)) > during + 50, 30),
                    "the rooms throw on through the backup")
            f.check(integrity(backup) == [("ok",)], "the backup is whole: %r" % integrity(backup))
            kept = events(backup)
            f.check(before <= kept, "the backup holds every event committed before it (%d missing)"
                    % len(before - kept))

            size = os.path.getsize(backup)
            rc, err = run(server_bin, "--db", db, "--backup", backup)
            f.check(rc == 1 and "exists already" in err and os.path.getsize(backup) == size,
                    "a backup never overwrites a file: %r %s" % (rc, err))
            rc, err = run(server_bin, "--db", db, "--restore", backup)
            f.check(rc == 1 and "a server is using it" in err, "no restore under a running server: %s" % err)
            rc, _, err = finish(busy, 120)
            f.check(rc == 0, "the rooms finish: %r %s" % (rc, err.decode()[-1500:]))
        finally:
            if busy and busy.poll() is None:
                busy.kill()
                busy.wait(timeout=10)
            f.check(server.stop() == 0, "the server stops cleanly")

        newer = events(db)
        f.check(len(newer) > len(kept), "the database went on past the backup")
        damaged = os.path.join(tmp, "damaged.db")
        with open(backup, "rb") as src, open(damaged, "wb") as dst:
            data = bytearray(src.read())
            data[len(data) // 2:len(data) // 2 + 4096] = b"\xa5" * 4096
            dst.write(data)
        rc, err = run(server_bin, "--db", db, "--restore", damaged)
        f.check(rc == 1 and events(db) == newer, "a damaged backup is refused, the database kept: %s" % err)

        rc, err = run(server_bin, "--db", db, "--restore", backup)
        f.check(rc == 0, "the restore: %r %s" % (rc, err))
        f.check(not os.path.exists(db + "-wal") and not os.path.exists(db + ".restoring"),
                "nothing of the old database is left beside it")
        f.check(integrity(db) == [("ok",)] and events(db) == kept,
                "the restored database is the backup's, whole")
        server = Server(server_bin, db, extra=LOAD_RUN).start()
        try:
            rc, out, err = finish(load(sim, server.url, 1, 5), 60)
            f.check(rc == 0 and b"1 finished" in out, "a server plays on the restored database: %r %s %s"
                    % (rc, out.decode(), err.decode()[-1500:]))
        finally:
            f.check(server.stop() == 0, "the server on the restored database stops cleanly")
    f.exit()


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
