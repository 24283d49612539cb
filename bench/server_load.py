#!/usr/bin/env python3
"""The match server under load: one server process on one core, ROOMS rooms
played at once by random bots (two sockets a room) from pucklane-sim's load
mode on other cores. Prints the runner's relay latency (a launch sent to the
other seat receiving it, so it includes both clients' loops), the server's
own histogram from /metrics (from a message's arrival at the socket to its
relay's write), the server's CPU time per message, its peak resident memory
and the machine's load.

    bench/server_load.py BUILD_DIR [ROOMS [PACE]]   (default 2000 rooms, 1.0 s)
        [--paces P1,P2,...] [--server BIN] [--against OTHER_BIN] [--postgres]

--against runs a second server binary (another build) in alternating pairs
with the first, pace by pace, on the same runner; the -wal's peak is sampled
while the rooms play.

--postgres runs the rooms through HAProxy over two instances on one
PostgreSQL store (a cluster made for the run; each instance, PostgreSQL and
HAProxy on a core of its own), then on SQLite with one instance, and prints
the two side by side, with PostgreSQL's CPU per message.

PACE is the mean seconds between a bot's messages (the runner draws each wait
from 0.5 to 1.5 times it, so rooms do not throw in lockstep). A throw is one
message, the launch, which the server works out on its engine to rest, so the
default 1.0 s is a throw every second in every room: rooms played at once as
people play them, only faster (aiming and the puck's slide take a person
longer), some 2,000 throws a second for 2,000 rooms. A small pace saturates
one core and measures the queue, not the relay.
"""


import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "server"))
import pgcluster  # noqa: E402
from serverlib import LOAD_RUN, Server, free_port, wait_for  # noqa: E402


def histogram_p99(metrics):
    buckets = [(float(le), int(n)) for le, n in
               re.findall(r'pucklane_relay_latency_seconds_bucket\{le="([0-9.e+-]+)"\} (\d+)', metrics)]
    total = int(re.search(r"pucklane_relay_latency_seconds_count (\d+)", metrics).group(1))
    for le, n in buckets:
        if n >= 0.99 * total:
            return le, total
    return float("inf"), total


def run_once(server_bin, sim, rooms, pace, cores, pin):
    """One load run; a dict of the figures."""
    with tempfile.TemporaryDirectory() as tmp:
        db = os.path.join(tmp, "rooms.db")
        server = Server(server_bin, db, extra=LOAD_RUN + ["--per-address-limit", str(4 * rooms + 100)])
        server.start()
        if pin:
            subprocess.run([pin, "-apc", "0", str(server.proc.pid)], stdout=subprocess.DEVNULL, check=False)
        try:
            cmd = [sim, "--online", server.url, "--rooms", str(rooms), "--jobs", str(max(1, min(4, cores - 1))),
                   "--bot", "random", "--points", "11", "--seed", "1", "--pace", str(pace)]
            if pin and cores > 1:
                cmd = [pin, "-c", "1-%d" % (cores - 1)] + cmd
            start = time.monotonic()
            run = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            # The -wal's peak, sampled while the rooms play.
            wal_peak = 0
            while run.poll() is None and time.monotonic() - start < 900:
                try:
                    wal_peak = max(wal_peak, os.path.getsize(db + "-wal"))
                except OSError:
                    pass
                time.sleep(0.02)
            out, err = run.communicate(timeout=60)
            elapsed = time.monotonic() - start
            metrics = server.metrics()
            with open("/proc/%d/status" % server.proc.pid) as f:
                status = f.read()
            with open("/proc/%d/stat" % server.proc.pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            cpu = (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
            hwm = re.search(r"VmHWM:\s+(\d+) kB", status).group(1)
            le, total = histogram_p99(metrics)
            m = re.search(rb"p50 ([0-9.]+) ms, p99 ([0-9.]+) ms", out)
            return {
                "summary": out.decode().strip(), "rc": run.returncode, "stderr": err.decode()[-2000:],
                "relays": total, "server_p99_ms": le * 1000, "rss_mb": int(hwm) / 1024.0,
                "elapsed": elapsed, "cpu": cpu, "wal_peak_mb": wal_peak / 1048576.0,
                "db_mb": os.path.getsize(db) / 1048576.0 if os.path.exists(db) else 0.0,
                "p99_ms": float(m.group(2)) if m else float("inf"),
            }
        finally:
            server.stop()
            server.kill()


def cpu_of(pid, children=False):
    """Seconds of CPU the process used (and, with `children`, those it reaped)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except OSError:
        return 0.0
    ticks = int(fields[11]) + int(fields[12]) + (int(fields[13]) + int(fields[14]) if children else 0)
    return ticks / os.sysconf("SC_CLK_TCK")


def cluster_cpu(postmaster):
    """CPU seconds of the cluster: the postmaster, the backends it reaped and those alive."""
    total = cpu_of(postmaster, children=True)
    for d in os.listdir("/proc"):
        if not d.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % d) as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, ValueError, IndexError):
            continue
        if ppid == postmaster:
            total += cpu_of(int(d))
    return total


def relays_of(port):
    metrics = urllib.request.urlopen("http://127.0.0.1:%d/metrics" % port, timeout=10).read().decode()
    return histogram_p99(metrics)


def proxy_up(port):
    """Whether HAProxy answers on `port` (an instance's /metrics through it)."""
    try:
        return urllib.request.urlopen("http://127.0.0.1:%d/metrics" % port, timeout=2).status == 200
    except OSError:
        return False


def run_postgres(server_bin, sim, rooms, pace, cores, pin):
    """Two instances on PostgreSQL behind HAProxy; a dict of the figures."""
    with tempfile.TemporaryDirectory() as tmp, pgcluster.Cluster() as cluster:
        cluster.make()
        with open(os.path.join(cluster.data, "postmaster.pid")) as f:
            postmaster = int(f.readline())
        # Backends forked from now on inherit the core.
        subprocess.run([pin, "-apc", "2", str(postmaster)], stdout=subprocess.DEVNULL, check=False)
        extra = LOAD_RUN + ["--per-address-limit", str(4 * rooms + 100)]
        servers = [Server(server_bin, cluster.url, extra=extra, log_path=os.path.join(tmp, n + ".log")).start()
                   for n in ("a", "b")]
        for core, s in enumerate(servers):
            subprocess.run([pin, "-apc", str(core), str(s.proc.pid)], stdout=subprocess.DEVNULL, check=False)
        port = free_port()
        cfg = os.path.join(tmp, "haproxy.cfg")
        with open(cfg, "w") as out:
            out.write("global\n    maxconn %d\ndefaults\n    mode http\n    timeout connect 5s\n"
                      "    timeout client 120s\n    timeout server 120s\n    timeout tunnel 300s\n"
                      "frontend f\n    bind 127.0.0.1:%d\n    default_backend rooms\n"
                      "backend rooms\n    balance uri path-only\n    hash-type consistent\n"
                      "    server a 127.0.0.1:%d check\n    server b 127.0.0.1:%d check\n"
                      % (2 * rooms + 100, port, servers[0].port, servers[1].port))
        proxy = subprocess.Popen([pin, "-c", "3", "haproxy", "-db", "-f", cfg],
                                 stdout=subprocess.DEVNULL, stderr=open(os.path.join(tmp, "haproxy.log"), "wb"))
        try:
            if not wait_for(lambda: proxy_up(port), 10):
                raise RuntimeError("HAProxy did not start: " + open(os.path.join(tmp, "haproxy.log")).read())
            pg_before = cluster_cpu(postmaster)
            cmd = [pin, "-c", "4-%d" % (cores - 1), sim, "--online", "ws://127.0.0.1:%d" % port,
                   "--rooms", str(rooms), "--jobs", str(max(1, min(4, cores - 4))),
                   "--bot", "random", "--points", "11", "--seed", "1", "--pace", str(pace)]
            start = time.monotonic()
            run = subprocess.run(cmd, capture_output=True, timeout=1800)
            elapsed = time.monotonic() - start
            pg_cpu = cluster_cpu(postmaster) - pg_before
            per = []
            for s in servers:
                le, total = relays_of(s.port)
                per.append({"relays": total, "p99_ms": le * 1000, "cpu": cpu_of(s.proc.pid)})
            m = re.search(rb"p50 ([0-9.]+) ms, p99 ([0-9.]+) ms", run.stdout)
            return {"summary": run.stdout.decode().strip(), "rc": run.returncode,
                    "stderr": run.stderr.decode()[-2000:], "elapsed": elapsed, "instances": per,
                    "pg_cpu": pg_cpu, "p50_ms": float(m.group(1)) if m else float("inf"),
                    "p99_ms": float(m.group(2)) if m else float("inf")}
        finally:
            proxy.terminate()
            proxy.wait(timeout=10)
            for s in servers:
                s.stop()
                s.kill()


def report_postgres(pace, pg, lite):
    relays = sum(i["relays"] for i in pg["instances"])
    print("postgres pace %-6g %s" % (pace, pg["summary"]))
    if pg["rc"] != 0:
        print(pg["stderr"])
    for name, i in zip("ab", pg["instances"]):
        print("postgres pace %-6g instance %s: %d relays, p99 at most %g ms (histogram), CPU %.1f s"
              " (%.0f us a message)" % (pace, name, i["relays"], i["p99_ms"], i["cpu"],
                                        1e6 * i["cpu"] / max(1, i["relays"])))
    print("postgres pace %-6g PostgreSQL: CPU %.1f s (%.0f us a message)"
          % (pace, pg["pg_cpu"], 1e6 * pg["pg_cpu"] / max(1, relays)))
    m = re.search(r"p50 ([0-9.]+) ms, p99 ([0-9.]+) ms", lite["summary"])
    print("\n| pace %g s | relay p50 | relay p99 | server CPU a message | database CPU a message |" % pace)
    print("|---|---|---|---|---|")
    print("| PostgreSQL, 2 instances + HAProxy | %.2f ms | %.2f ms | %s | %.0f us |"
          % (pg["p50_ms"], pg["p99_ms"],
             " / ".join("%.0f us" % (1e6 * i["cpu"] / max(1, i["relays"])) for i in pg["instances"]),
             1e6 * pg["pg_cpu"] / max(1, relays)))
    print("| SQLite, 1 instance | %s ms | %s ms | %.0f us | (in the server) |"
          % (m.group(1) if m else "?", m.group(2) if m else "?", 1e6 * lite["cpu"] / max(1, lite["relays"])),
          flush=True)


def report(label, pace, r):
    print("%-8s pace %-6g %s" % (label, pace, r["summary"]))
    if r["rc"] != 0:
        print(r["stderr"])
    print("%-8s pace %-6g server: %d relays in %.1f s (%.0f a second), p99 at most %g ms (histogram),"
          " CPU %.1f s (%.0f us a message), peak RSS %.1f MB, -wal peak %.1f MB, database %.1f MB"
          % (label, pace, r["relays"], r["elapsed"], r["relays"] / max(r["elapsed"], 1e-9), r["server_p99_ms"],
             r["cpu"], 1e6 * r["cpu"] / max(1, r["relays"]), r["rss_mb"], r["wal_peak_mb"], r["db_mb"]),
          flush=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("build")
    ap.add_argument("rooms", nargs="?", type=int, default=2000)
    ap.add_argument("pace", nargs="?", type=float, default=1.0)
    ap.add_argument("--paces", help="comma-separated paces, run in turn (instead of PACE)")
    ap.add_argument("--server", help="the server to measure (default: the build's)")
    ap.add_argument("--against", help="another server, run in alternating pairs with the first")
    ap.add_argument("--postgres", action="store_true",
                    help="two instances on PostgreSQL behind HAProxy, then SQLite with one")
    a = ap.parse_args()
    sim = os.path.join(a.build, "tools", "pucklane-sim")
    servers = [("A", a.server or os.path.join(a.build, "server", "pucklane-server"))]
    if a.against:
        servers.append(("B", a.against))
        print("A: %s\nB: %s" % (servers[0][1], servers[1][1]))
    paces = [float(p) for p in a.paces.split(",")] if a.paces else [a.pace]
    cores = os.cpu_count() or 2
    pin = shutil.which("taskset")
    if a.postgres:
        if not pin or cores < 6 or pgcluster.binaries() is None or not shutil.which("haproxy"):
            sys.exit("--postgres needs taskset, 6 cores, PostgreSQL and HAProxy")
        print("load:", subprocess.run(["uptime"], capture_output=True).stdout.decode().strip(), flush=True)
        for pace in paces:
            pg = run_postgres(servers[0][1], sim, a.rooms, pace, cores, pin)
            lite = run_once(servers[0][1], sim, a.rooms, pace, cores, pin)
            report("sqlite", pace, lite)
            report_postgres(pace, pg, lite)
            print("load:", subprocess.run(["uptime"], capture_output=True).stdout.decode().strip(), flush=True)
        return
    for i, pace in enumerate(paces):
        # Alternate which goes first, so a drift in the machine's load
        # favours neither.
        order = servers if i % 2 == 0 else servers[::-1]
        for label, binary in order:
            report(label, pace, run_once(binary, sim, a.rooms, pace, cores, pin))
        print("load:", subprocess.run(["uptime"], capture_output=True).stdout.decode().strip(), flush=True)


if __name__ == "__main__":
    main()
