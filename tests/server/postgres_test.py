#!/usr/bin/env python3
"""Two server instances on one PostgreSQL store (a cluster of the test's
own), behind HAProxy hashing the path as packaging/haproxy does:
- one room with Blue on one instance and Red on the other: every event
  reaches the other seat through the store's notifications, in order, and
  the server's record equals both devices';
- a replay shared through one instance opens through the other;
- 200 rooms from 8 loopback addresses (127.0.0.2 to 127.0.0.9) within the
  default per-address limit, while a ninth address opening more sockets
  than its limit is refused; kill -9 of one instance mid-match: every room
  finishes through the other, each room's events numbered without a gap,
  no throw lost or doubled.
Exits 77 (a skip) where PostgreSQL is absent."""

import http.client
import json
import os
import shutil
import subprocess
import sys
import tempfile

import pgcluster
from serverlib import (LOAD_RATES, LOAD_RUN, Failures, Server, check_events, device, finish, free_port,
                       greedy_upgrades, haproxy, release, room_name, sources_config, stop, throws_by_room, wait_for,
                       wait_listening)

ROOMS = 200
SOURCES = ["127.0.0.%d" % i for i in range(2, 10)]
GREEDY = "127.0.0.10"
GREEDY_SOCKETS = 70  # over the default limit of 64
# The player's address through HAProxy's PROXY protocol: on, the instances
# keep their default limit of sockets per address.
PROXY_PROTOCOL = True

HAPROXY_CFG = """
global
    maxconn 8000
defaults
    mode http
    timeout connect 2s
    timeout client 60s
    timeout server 60s
    timeout tunnel 120s
    timeout http-request 10s
    # A slow answer (a sanitizer build on two cores) is no dead instance; a
    # killed one refuses the check's connection at once.
    timeout check 3s
    option http-server-close
    option redispatch
    retries 3
    option httpchk GET /metrics
frontend pucklane
    bind 127.0.0.1:%(port)d
    default_backend rooms
backend rooms
    balance uri path-only
    hash-type consistent
    server a 127.0.0.1:%(a)d check inter 300 fall 3 rise 2%(proxy)s
    server b 127.0.0.1:%(b)d check inter 300 fall 3 rise 2%(proxy)s
# One instance each, for the cases that choose it.
frontend to_a
    bind 127.0.0.1:%(port_a)d
    default_backend only_a
backend only_a
    server a 127.0.0.1:%(a)d%(proxy)s
frontend to_b
    bind 127.0.0.1:%(port_b)d
    default_backend only_b
backend only_b
    server b 127.0.0.1:%(b)d%(proxy)s
"""


class Proxy:
    """HAProxy before the two instances: `port` hashes the path over both,
    `to[0]` and `to[1]` go to one each."""

    def __init__(self, a, b, tmp):
        self.port = free_port()
        self.to = [free_port(), free_port()]
        cfg = os.path.join(tmp, "haproxy.cfg")
        with open(cfg, "w") as out:
            out.write(HAPROXY_CFG % {"port": self.port, "port_a": self.to[0], "port_b": self.to[1],
                                     "a": a.port, "b": b.port,
                                     "proxy": " send-proxy-v2 check-send-proxy" if PROXY_PROTOCOL else ""})
        self.proc = haproxy(cfg)

    def up(self):
        def answers():
            try:
                return all(request(p, "/metrics")[0] == 200 for p in [self.port] + self.to)
            except OSError:
                return False
        return wait_for(answers, 10)

    def stop(self):
        stop(self.proc)


def server_args():
    if PROXY_PROTOCOL:
        return LOAD_RATES + ["--proxy-protocol", "--trusted-proxy", "127.0.0.1"]
    return LOAD_RUN


def events(cluster):
    return cluster.psql(
        "SELECT room, seq, body::json->>'event', coalesce(body::json->>'match', '0'),"
        " coalesce(body::json->>'round', '0'), coalesce(body::json->>'turn', '0')"
        " FROM events ORDER BY room, seq")


def request(port, path, method="GET", body=None):
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    c.request(method, path, body=body, headers={"Content-Type": "application/json"} if body else {})
    r = c.getresponse()
    data = r.read()
    c.close()
    return r.status, data


def across(f, cluster, server_bin, sim, proxy, tmp):
    """Case: Blue on one instance, Red on the other."""
    room = room_name()
    blue = device(sim, "ws://127.0.0.1:%d" % proxy.to[0], room, "create", "--points", "11", "--seed", "5", "--trace",
                  "--save", os.path.join(tmp, "blue.sav"))
    wait_for(lambda: cluster.psql("SELECT count(*) FROM rooms WHERE name = '%s'" % room) == [("1",)], 20)
    red = device(sim, "ws://127.0.0.1:%d" % proxy.to[1], room, "join", "--seed", "6", "--bot", "random", "--trace",
                 "--save", os.path.join(tmp, "red.sav"))
    rb, bout, berr = finish(blue, 90)
    rr, rout, rerr = finish(red, 90)
    f.check(rb == 0 and rr == 0, "across instances: both devices finish: %r %r %s %s"
            % (rb, rr, berr.decode()[-1000:], rerr.decode()[-1000:]))
    f.check(bout == rout and b'"event":"match"' in bout, "across instances: both print the same trace")
    export = os.path.join(tmp, "server.sav")
    rc = subprocess.run([server_bin, "--db", cluster.url, "--export", room, export],
                        capture_output=True, timeout=30).returncode
    f.check(rc == 0, "the room exports from the store")
    if rc == 0:
        data = open(export, "rb").read()
        for who in ("blue", "red"):
            f.check(data == open(os.path.join(tmp, who + ".sav"), "rb").read(),
                    "across instances: the server's record equals %s's" % who)


def replay(f, proxy):
    """Case: a replay shared through one instance opens through the other."""
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "replay_fixture.json"), "rb") as fx:
        good = fx.read()
    st, body = request(proxy.to[0], "/api/replays", "POST", good)
    f.check(st == 201, "a replay is shared through one instance: %d %r" % (st, body[:200]))
    if st == 201:
        st, back = request(proxy.to[1], "/api/replays/" + json.loads(body)["id"])
        f.check(st == 200 and back == good, "it opens through the other: %d" % st)


def failover(f, cluster, sim, a, b, proxy, tmp):
    """Case: 200 rooms through HAProxy from 8 addresses, a greedy ninth
    refused; one instance killed mid-match."""
    # A second HAProxy stands for the devices' addresses.
    cfg = os.path.join(tmp, "sources.cfg")
    ports = sources_config(cfg, proxy.port, SOURCES + [GREEDY])
    sources = haproxy(cfg)
    loads, held = [], []
    try:
        f.check(all(wait_listening(p) for p in ports.values()), "the devices' HAProxy listens")
        per = ROOMS // len(SOURCES)
        for i, src in enumerate(SOURCES):
            loads.append(subprocess.Popen(
                [sim, "--online", "ws://127.0.0.1:%d" % ports[src], "--rooms", str(per), "--bot", "random",
                 "--points", "11", "--seed", str(20 + i)], stdout=subprocess.PIPE, stderr=subprocess.PIPE))
        if PROXY_PROTOCOL:
            held, refused = greedy_upgrades(ports[GREEDY], GREEDY_SOCKETS)
            f.check(refused >= GREEDY_SOCKETS - 64, "the greedy address is refused past its limit: %d of %d"
                    % (refused, GREEDY_SOCKETS))

        def throws():
            rows = cluster.psql("SELECT count(*) FROM events WHERE body::json->>'event' = 'throw'")
            return int(rows[0][0]) >= 3 * ROOMS

        f.check(wait_for(throws, 60, 0.2), "the rooms are mid-match")
        rooms = cluster.psql("SELECT count(*) FROM rooms")
        a.kill()
        before, _ = throws_by_room(events(cluster))
        for i, load in enumerate(loads):
            rc, out, err = finish(load, 180)
            f.check(rc == 0 and ("online: %d rooms, %d finished, 0 errors" % (per, per)).encode() in out,
                    "from %s every room finishes through the other instance: %r %s %s"
                    % (SOURCES[i], rc, out.decode(), err.decode()[-1500:]))
        check_events(f, events(cluster), before)
        ended = cluster.psql("SELECT count(DISTINCT room) FROM events WHERE body::json->>'event' = 'match'")
        f.check(int(ended[0][0]) == ROOMS + 1, "every room's match ended: %s (rooms held at the kill %s)"
                % (ended, rooms))
        if PROXY_PROTOCOL:
            logs = a.log_text() + b.log_text()
            f.check(all("%s created room" % p in logs for p in SOURCES), "the logs name the devices' addresses")
            f.check("%s refused (per-address)" % GREEDY in logs, "the greedy address's refusal is logged")
    finally:
        release(held, loads)
        stop(sources)


def main(server_bin, sim):
    if pgcluster.binaries() is None or shutil.which("haproxy") is None:
        print("PostgreSQL or HAProxy is not installed: skipped")
        sys.exit(pgcluster.SKIP)
    f = Failures()
    with tempfile.TemporaryDirectory() as tmp, pgcluster.Cluster() as cluster:
        cluster.make()
        a = Server(server_bin, cluster.url, extra=server_args(), log_path=os.path.join(tmp, "a.log")).start()
        b = Server(server_bin, cluster.url, extra=server_args(), log_path=os.path.join(tmp, "b.log")).start()
        proxy = Proxy(a, b, tmp)
        try:
            f.check(proxy.up(), "HAProxy is up")
            across(f, cluster, server_bin, sim, proxy, tmp)
            replay(f, proxy)
            failover(f, cluster, sim, a, b, proxy, tmp)
            f.check(b.stop() == 0, "the other instance stops cleanly")
        finally:
            proxy.stop()
            a.kill()
            b.kill()
            if f.items:
                for name in ("a.log", "b.log"):
                    print("--- %s (end)\n%s" % (name, open(os.path.join(tmp, name), errors="replace").read()[-3000:]))
    f.exit()


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
