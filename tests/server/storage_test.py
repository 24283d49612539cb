#!/usr/bin/env python3
"""The rooms' database under a careless operator: the -wal stays under its
limit through a saturating burst (and /metrics tells its size) while the
database file itself holds the rooms; a -wal deleted and then kill -9 loses
nothing checkpointed; a full disk refuses messages and the server goes on
once there is space; a second server on one database and a damaged
database are refused at start."""

import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

from serverlib import LOAD_RUN, Failures, Server, finish, wait_for

WAL_LIMIT_MB = 2


def load(sim, server, rooms, pace, seed):
    return subprocess.Popen([sim, "--online", server.url, "--rooms", str(rooms), "--bot", "random",
                             "--points", "11", "--seed", str(seed), "--pace", str(pace)],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def file_alone(db, tmp):
    """(rooms, events) in the database file without its -wal: what a
    checkpoint has put there."""
    copy = os.path.join(tmp, "alone.db")
    for suffix in ("", "-wal", "-shm"):
        if os.path.exists(copy + suffix):
            os.remove(copy + suffix)
    shutil.copyfile(db, copy)
    try:
        c = sqlite3.connect(copy)
        n = (c.execute("SELECT count(*) FROM rooms").fetchone()[0],
             c.execute("SELECT count(*) FROM events").fetchone()[0])
        c.close()
        return n
    except sqlite3.Error:
        return (0, 0)


def start_fails(server_bin, db):
    """(exit status, stderr) of a server that should refuse to start."""
    try:
        r = subprocess.run([server_bin, "--bind", "127.0.0.1", "--port", "0", "--db", db],
                           capture_output=True, timeout=20)
    except subprocess.TimeoutExpired:
        return None, "still running"
    return r.returncode, r.stderr.decode()


def bounded_burst(f, server_bin, sim, tmp):
    """Case: the -wal after a saturating burst; then, the -wal deleted and
    kill -9: nothing checkpointed is lost. Then: a second server refused."""
    db = os.path.join(tmp, "burst.db")
    server = Server(server_bin, db, extra=LOAD_RUN + ["--per-address-limit", "1000",
                                           "--wal-limit-mb", str(WAL_LIMIT_MB)]).start()
    try:
        rooms = 40
        run = load(sim, server, rooms, 0.0, 7)
        peak = 0
        deadline = time.monotonic() + 90
        while run.poll() is None and time.monotonic() < deadline:
            if os.path.exists(db + "-wal"):
                peak = max(peak, os.path.getsize(db + "-wal"))
            time.sleep(0.01)
        rc, out, err = finish(run, 10)
        f.check(rc == 0, "the burst's rooms all finish: %r %s %s" % (rc, out.decode(), err.decode()[-1000:]))
        # Writes wait at most 2 s for a checkpoint, so on a starved machine
        # (two cores shared with the sanitizer build) the file may pass the
        # limit by what came meanwhile; unbounded, the burst goes far past it.
        bound = (WAL_LIMIT_MB << 20) * 5 // 4
        f.check(peak < bound, "the -wal stays near %d MB (under %d bytes): peak %d bytes"
                % (WAL_LIMIT_MB, bound, peak))
        c = sqlite3.connect(db)
        events = c.execute("SELECT count(*) FROM events").fetchone()[0]
        c.close()
        held = wait_for(lambda: file_alone(db, tmp) == (rooms, events), 10)
        f.check(held, "the database file itself holds the %d rooms and %d events: %r"
                % (rooms, events, file_alone(db, tmp)))

        metrics = server.metrics()
        gauge = re.search(r"\npucklane_wal_bytes (\d+)\n", metrics)
        f.check(gauge and int(gauge.group(1)) == os.path.getsize(db + "-wal"),
                "/metrics tells the -wal's size: %s, %d" % (gauge and gauge.group(1), os.path.getsize(db + "-wal")))

        rc, err = start_fails(server_bin, db)
        f.check(rc not in (0, None) and "another server" in err,
                "a second server on the database refuses to start: %r %s" % (rc, err))

        os.remove(db + "-wal")
        server.kill()
        server = Server(server_bin, db, extra=LOAD_RUN + ["--per-address-limit", "1000"]).start()
        c = sqlite3.connect(db)
        after = c.execute("SELECT count(*) FROM events").fetchone()[0]
        ok = c.execute("PRAGMA integrity_check").fetchone()[0]
        c.close()
        f.check(after == events and ok == "ok",
                "a deleted -wal and kill -9 lose nothing checkpointed: %d of %d events, %s" % (after, events, ok))
        rc, out, _ = finish(load(sim, server, 2, 0.0, 8), 60)
        f.check(rc == 0, "the server goes on playing after it: %s" % out.decode())
        f.check(server.stop() == 0, "SIGTERM stops the server")
    finally:
        server.kill()


def rotted_page(f, server_bin, sim, tmp):
    db = os.path.join(tmp, "rot.db")
    server = Server(server_bin, db, extra=LOAD_RUN + ["--per-address-limit", "1000"]).start()
    try:
        rc, out, _ = finish(load(sim, server, 10, 0.0, 9), 60)
        f.check(rc == 0, "rooms played before the rot: %s" % out.decode())
        f.check(server.stop() == 0, "SIGTERM stops the server")
    finally:
        server.kill()
    c = sqlite3.connect(db)
    page_size = c.execute("PRAGMA page_size").fetchone()[0]
    pages = c.execute("PRAGMA page_count").fetchone()[0]
    c.close()
    f.check(pages > 4, "the database has pages to rot: %d" % pages)
    # A page in the middle of the events' tree, its cells overwritten.
    with open(db, "r+b") as fh:
        fh.seek((pages // 2) * page_size + 8)
        fh.write(bytes((i * 37) & 0xff for i in range(page_size - 16)))
    rc, err = start_fails(server_bin, db)
    f.check(rc not in (0, None) and "damaged" in err, "a rotted page is refused at start: %r %s" % (rc, err))


def full_disk(f, server_bin, sim, tmp):
    if os.geteuid() != 0 or not shutil.which("mount"):
        print("SKIP: a full disk needs root to mount a small tmpfs")
        return
    disk = os.path.join(tmp, "small")
    os.mkdir(disk)
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4m", "tmpfs", disk],
                      capture_output=True).returncode != 0:
        print("SKIP: a small tmpfs could not be mounted")
        return
    server = None
    run = None
    try:
        db = os.path.join(disk, "rooms.db")
        # The -wal kept well inside the small disk, so the filler is what fills it.
        server = Server(server_bin, db, extra=LOAD_RUN + ["--per-address-limit", "1000", "--wal-limit-mb", "1"],
                        log_path=os.path.join(tmp, "small.log")).start()
        rooms = 4
        run = load(sim, server, rooms, 0.05, 10)

        def thrown():
            try:
                c = sqlite3.connect("file:%s?mode=ro" % db, uri=True)
                n = c.execute("SELECT count(*) FROM events").fetchone()[0]
                c.close()
                return n >= 4 * rooms
            except sqlite3.Error:
                return False
        f.check(wait_for(thrown, 30), "the rooms are under way")
        filler = os.path.join(disk, "filler")
        # The file itself may find no room left, the rooms' writes having
        # taken the last of it.
        try:
            with open(filler, "wb") as fh:
                while True:
                    fh.write(b"\0" * 65536)
                    fh.flush()
        except OSError:
            pass
        # Full for a while: several of every seat's retries refused.
        f.check(wait_for(lambda: server.log_text().count("disk is full") >= 3 * rooms, 30),
                "the log tells the disk is full: %s" % server.log_text()[-600:])
        if os.path.exists(filler):
            os.remove(filler)
        rc, out, err = finish(run, 90)
        f.check(rc == 0 and ("%d rooms, %d finished" % (rooms, rooms)).encode() in out,
                "the matches finish once there is space: %r %s %s" % (rc, out.decode(), err.decode()[-1000:]))
        log = server.log_text()
        f.check("rollback" not in log and "no transaction" not in log,
                "the log tells the cause, not the rollback's error")
        f.check(server.stop() == 0, "SIGTERM stops the server")
    finally:
        if run and run.poll() is None:
            run.kill()
            run.wait(timeout=10)
        if server:
            server.kill()
        subprocess.run(["umount", "-l", disk], capture_output=True)


def main(server_bin, sim):
    f = Failures()
    with tempfile.TemporaryDirectory() as tmp:
        for case in (bounded_burst, rotted_page, full_disk):
            start = time.monotonic()
            case(f, server_bin, sim, tmp)
            print("%s: %.1f s" % (case.__name__, time.monotonic() - start), flush=True)
    f.exit()


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
