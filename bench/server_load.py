#!/usr/bin/env python3
"""The match server under load: one server process on one core, ROOMS rooms
played at once by random bots (two sockets a room) from pucklane-sim's load
mode on other cores. Prints the runner's relay latency (a launch sent to the
other seat receiving it, so it includes both clients' loops), the server's
own histogram from /metrics (from a message's arrival at the socket to its
relay's write), the server's CPU time per message, its peak resident memory
and the machine's load.

    bench/server_load.py BUILD_DIR [ROOMS [PACE]]   (default 2000 rooms, 1.0 s)
        [--paces P1,P2,...] [--server BIN] [--against OTHER_BIN]

--against runs a second server binary (another build) in alternating pairs
with the first, pace by pace, on the same runner; the -wal's peak is sampled
while the rooms play.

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
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "server"))
from serverlib import LOAD_RUN, Server  # noqa: E402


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
            metrics = urllib.request.urlopen("http://127.0.0.1:%d/metrics" % server.port, timeout=10).read().decode()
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
    a = ap.parse_args()
    sim = os.path.join(a.build, "tools", "pucklane-sim")
    servers = [("A", a.server or os.path.join(a.build, "server", "pucklane-server"))]
    if a.against:
        servers.append(("B", a.against))
        print("A: %s\nB: %s" % (servers[0][1], servers[1][1]))
    paces = [float(p) for p in a.paces.split(",")] if a.paces else [a.pace]
    cores = os.cpu_count() or 2
    pin = shutil.which("taskset")
    for i, pace in enumerate(paces):
        # Alternate which goes first, so a drift in the machine's load
        # favours neither.
        order = servers if i % 2 == 0 else servers[::-1]
        for label, binary in order:
            report(label, pace, run_once(binary, sim, a.rooms, pace, cores, pin))
        print("load:", subprocess.run(["uptime"], capture_output=True).stdout.decode().strip(), flush=True)


if __name__ == "__main__":
    main()
