#!/usr/bin/env python3
"""Kill -9 of the server while rooms are mid-match, then a restart on the
same database: every room finishes, no throw is lost or doubled, and the
database passes PRAGMA integrity_check."""

import os
import sqlite3
import subprocess
import sys
import tempfile
import time

from serverlib import LOAD_RUN, Failures, Server, check_events, finish, throws_by_room

ROOMS = 20


def events_of(db):
    """(room, seq, event, match, round, turn) of every stored event, in order."""
    c = sqlite3.connect(db)
    rows = c.execute(
        "SELECT room, seq, json_extract(body, '$.event'), json_extract(body, '$.match'),"
        " json_extract(body, '$.round'), json_extract(body, '$.turn') FROM events ORDER BY room, seq").fetchall()
    c.close()
    return rows


def main(server_bin, sim):
    f = Failures()
    with tempfile.TemporaryDirectory() as tmp:
        db = os.path.join(tmp, "rooms.db")
        server = Server(server_bin, db, extra=LOAD_RUN).start()
        load = None
        try:
            load = subprocess.Popen([sim, "--online", server.url, "--rooms", str(ROOMS), "--bot", "random",
                                     "--points", "11", "--seed", "3"],
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            # Mid-match: wait until some throws are stored (bounded), then kill.
            deadline = time.monotonic() + 30
            while time.monotonic() < deadline:
                time.sleep(0.1)
                try:
                    c = sqlite3.connect(db)
                    n = c.execute("SELECT count(*) FROM events WHERE json_extract(body, '$.event') = 'throw'").fetchone()[0]
                    c.close()
                except sqlite3.Error:
                    n = 0
                if n >= 3 * ROOMS:
                    break
            server.kill()
            before, _ = throws_by_room(events_of(db))
            time.sleep(0.5)
            server = Server(server_bin, db, port=server.port, extra=LOAD_RUN).start()
            rc, out, err = finish(load, 90)
            f.check(rc == 0, "every room finishes after the restart: %r %s %s" % (rc, out.decode(), err.decode()[-2000:]))
            f.check(("online: %d rooms, %d finished, 0 errors" % (ROOMS, ROOMS)).encode() in out,
                    "the load run's summary: %s" % out.decode())
            f.check(server.stop() == 0, "SIGTERM stops the server cleanly")
            check_events(f, events_of(db), before)
            c = sqlite3.connect(db)
            f.check(c.execute("PRAGMA integrity_check").fetchone()[0] == "ok", "integrity_check")
            ended = c.execute("SELECT count(DISTINCT room) FROM events WHERE json_extract(body, '$.event') = 'match'").fetchone()[0]
            c.close()
            f.check(ended == ROOMS, "every room's match ended: %d" % ended)
        finally:
            if load and load.poll() is None:
                load.kill()
                load.wait(timeout=10)
            server.kill()
    f.exit()


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
