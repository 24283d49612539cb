#!/usr/bin/env python3
"""Two server instances behind HAProxy (packaging/haproxy/pucklane.cfg),
each room's sockets sent to one instance by the hash of its path: 200 rooms
played through it on 127.0.0.1, every room finishing."""

import os
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time

from serverlib import LOAD_RUN, Failures, Server, finish, free_port

ROOMS = 200


def main(server_bin, sim, config):
    f = Failures()
    with tempfile.TemporaryDirectory() as tmp:
        limit = LOAD_RUN
        a = Server(server_bin, os.path.join(tmp, "a.db"), extra=limit).start()
        b = Server(server_bin, os.path.join(tmp, "b.db"), extra=limit).start()
        port = free_port()
        env = dict(os.environ, PUCKLANE_LISTEN="127.0.0.1:%d" % port,
                   PUCKLANE_SERVER_A="127.0.0.1:%d" % a.port, PUCKLANE_SERVER_B="127.0.0.1:%d" % b.port)
        proxy = subprocess.Popen(["haproxy", "-db", "-f", config], env=env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline:
                try:
                    socket.create_connection(("127.0.0.1", port), timeout=1).close()
                    break
                except OSError:
                    time.sleep(0.05)
            load = subprocess.Popen([sim, "--online", "ws://127.0.0.1:%d" % port, "--rooms", str(ROOMS),
                                     "--bot", "random", "--points", "11", "--seed", "9"],
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            rc, out, err = finish(load, 120)
            f.check(rc == 0, "the load run succeeds: %r %s %s" % (rc, out.decode(), err.decode()[-2000:]))
            f.check(("online: %d rooms, %d finished, 0 errors" % (ROOMS, ROOMS)).encode() in out,
                    "every room finishes: %s" % out.decode())
            counts = []
            for s in (a, b):
                c = sqlite3.connect(s.db)
                counts.append(c.execute("SELECT count(*) FROM rooms").fetchone()[0])
                c.close()
            f.check(sum(counts) == ROOMS and min(counts) > 0, "the rooms are spread over both: %r" % counts)
            f.check(a.stop() == 0 and b.stop() == 0, "both instances stop cleanly")
        finally:
            proxy.terminate()
            try:
                proxy.wait(timeout=10)
            except subprocess.TimeoutExpired:
                proxy.kill()
            a.kill()
            b.kill()
    f.exit()


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], sys.argv[3])
