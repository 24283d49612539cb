#!/usr/bin/env python3
"""Two server instances behind HAProxy (packaging/haproxy/pucklane.cfg),
each room's sockets sent to one instance by the hash of its path, and the
devices' addresses passed on in PROXY protocol headers: 200 rooms played
from 8 loopback addresses, every room finishing within the default
per-address limit, while one address opening more sockets than its limit
is refused."""

import os
import socket
import sqlite3
import subprocess
import sys
import tempfile

from serverlib import (LOAD_RATES, Failures, Server, accepts_connections, finish, free_port, greedy_upgrades,
                       haproxy, release, sources_config, stop)

ROOMS = 200
PLAYERS = ["127.0.0.%d" % i for i in range(2, 10)]
GREEDY = "127.0.0.10"
GREEDY_SOCKETS = 70  # over the default limit of 64


def main(server_bin, sim, config):
    f = Failures()
    with tempfile.TemporaryDirectory() as tmp:
        # HAProxy connects from 127.0.0.1; the default per-address limit stands.
        behind = LOAD_RATES + ["--proxy-protocol", "--trusted-proxy", "127.0.0.1"]
        a = Server(server_bin, os.path.join(tmp, "a.db"), extra=behind).start()
        b = Server(server_bin, os.path.join(tmp, "b.db"), extra=behind).start()
        port = free_port()
        env = dict(os.environ, PUCKLANE_LISTEN="127.0.0.1:%d" % port,
                   PUCKLANE_SERVER_A="127.0.0.1:%d" % a.port, PUCKLANE_SERVER_B="127.0.0.1:%d" % b.port)
        front = haproxy(config, env)
        sources_cfg = os.path.join(tmp, "sources.cfg")
        ports = sources_config(sources_cfg, port, PLAYERS + [GREEDY])
        sources = haproxy(sources_cfg)
        loads, held = [], []
        try:
            f.check(accepts_connections(port, 10) and all(accepts_connections(p, 10) for p in ports.values()),
                    "both HAProxies listen")
            each = ROOMS // len(PLAYERS)
            for i, addr in enumerate(PLAYERS):
                loads.append(subprocess.Popen(
                    [sim, "--online", "ws://127.0.0.1:%d" % ports[addr], "--rooms", str(each),
                     "--bot", "random", "--points", "11", "--seed", str(9 + i)],
                    stdout=subprocess.PIPE, stderr=subprocess.PIPE))
            held, refused = greedy_upgrades(ports[GREEDY], GREEDY_SOCKETS)
            f.check(refused >= GREEDY_SOCKETS - 64, "the greedy address is refused past its limit: %d of %d"
                    % (refused, GREEDY_SOCKETS))
            for addr, load in zip(PLAYERS, loads):
                rc, out, err = finish(load, 150)
                f.check(rc == 0 and ("online: %d rooms, %d finished, 0 errors" % (each, each)).encode() in out,
                        "every room from %s finishes: %r %s %s" % (addr, rc, out.decode(), err.decode()[-1500:]))
            counts = []
            for s in (a, b):
                c = sqlite3.connect(s.db)
                counts.append(c.execute("SELECT count(*) FROM rooms").fetchone()[0])
                c.close()
            f.check(sum(counts) == ROOMS and min(counts) > 0, "the rooms are spread over both: %r" % counts)
            logs = a.log_text() + b.log_text()
            f.check(all("%s created room" % p in logs for p in PLAYERS) and "127.0.0.1 created" not in logs,
                    "the logs name the devices' addresses, not the proxy's")
            f.check("%s refused (per-address)" % GREEDY in logs, "the greedy address's refusal is logged")
            for c in held:
                c.close()
            ra, rb = a.stop(), b.stop()
            f.check(ra == 0 and rb == 0, "both instances stop cleanly: %r %r" % (ra, rb))
        finally:
            release(held, loads)
            stop(sources)
            stop(front)
            a.kill()
            b.kill()
    f.exit()


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], sys.argv[3])
