#!/usr/bin/env python3
"""Two headless devices play a match to 11 through a server on 127.0.0.1, on
the settings' edge (the slickest, longest board, bumpers on): each works every
throw out itself, both print the same trace, the server's record of the room
(its shot log too) equals both saved records and replays as logged, and no
device's rest digest differed from the server's. The Red device drops its
socket mid-throw and resumes."""

import os
import re
import sqlite3
import subprocess
import sys
import tempfile
import urllib.request

from serverlib import Failures, Server, device, finish, room_name


def main(server_bin, sim):
    f = Failures()
    with tempfile.TemporaryDirectory() as tmp:
        db = os.path.join(tmp, "rooms.db")
        server = Server(server_bin, db).start()
        try:
            room = room_name()
            blue = device(sim, server.url, room, "create", "--points", "11", "--seed", "5",
                          "--friction", "0", "--bumpers", "on", "--board-length", "1",
                          "--trace", "--save", os.path.join(tmp, "blue.sav"))
            # Red joins once Blue's room is stored (a bounded wait).
            for _ in range(100):
                if os.path.exists(db):
                    c = sqlite3.connect(db)
                    n = c.execute("SELECT count(*) FROM rooms WHERE name = ?", (room,)).fetchone()[0]
                    c.close()
                    if n:
                        break
                try:
                    blue.wait(timeout=0.05)
                    break
                except subprocess.TimeoutExpired:
                    pass
            red = device(sim, server.url, room, "join", "--seed", "6", "--bot", "random",
                         "--drop-mid-throw", "2", "--trace", "--save", os.path.join(tmp, "red.sav"))
            rb, bout, berr = finish(blue, 60)
            rr, rout, rerr = finish(red, 60)
            f.check(rb == 0, "blue exits 0: %r %s" % (rb, berr.decode()))
            f.check(rr == 0, "red exits 0: %r %s" % (rr, rerr.decode()))
            f.check(b"mid-throw" in rerr, "red dropped its socket mid-throw")
            f.check(bout == rout, "both devices print the same trace")
            lines = bout.decode().splitlines()
            f.check(len(lines) > 16 and '"event":"match"' in lines[-1], "the trace ends with the match")
            f.check(any('"side":"red"' in l for l in lines) and any('"side":"blue"' in l for l in lines),
                    "both sides' throws are in the trace")
            export = os.path.join(tmp, "server.sav")
            rc = subprocess.run([server_bin, "--db", db, "--export", room, export],
                                capture_output=True, timeout=30).returncode
            f.check(rc == 0, "the server exports the room")
            if rc == 0:
                data = open(export, "rb").read()
                f.check(data == open(os.path.join(tmp, "blue.sav"), "rb").read(),
                        "the server's record equals Blue's")
                f.check(data == open(os.path.join(tmp, "red.sav"), "rb").read(),
                        "the server's record equals Red's")
                r = subprocess.run([sim, "--replay", export], capture_output=True, timeout=60)
                m = re.search(rb"replay: (\d+) throws, (\d+) ended as logged", r.stderr)
                f.check(m is not None and int(m.group(1)) > 16 and m.group(1) == m.group(2),
                        "the export's shot log replays as logged: %r" % r.stderr[-300:])
            # No throw doubled by the resume: each (round, turn) once.
            c = sqlite3.connect(db)
            turns = [tuple(r) for r in c.execute(
                "SELECT json_extract(body, '$.round'), json_extract(body, '$.turn') FROM events"
                " WHERE room = ? AND json_extract(body, '$.event') = 'throw' ORDER BY seq", (room,))]
            c.close()
            f.check(len(turns) == len(set(turns)), "no throw is stored twice")
            # The mid-throw drop is the one resume: a new seat's first relayed
            # event is no gap to fill by reconnecting.
            metrics = urllib.request.urlopen("http://127.0.0.1:%d/metrics" % server.port,
                                             timeout=10).read().decode()
            f.check("\npucklane_desyncs_total 0\n" in metrics,
                    "every device worked every throw out as the server did")
            f.check("\npucklane_resumes_total 1\n" in metrics,
                    "one resume, the mid-throw drop's: %s"
                    % [l for l in metrics.splitlines() if l.startswith("pucklane_resumes")])
            f.check(server.stop() == 0, "SIGTERM stops the server cleanly")
        finally:
            server.kill()
    f.exit()


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
