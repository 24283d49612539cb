#!/usr/bin/env python3
"""The match server under load: one server process on one core, ROOMS rooms
played at once by random bots (two sockets a room) from pucklane-sim's load
mode on other cores. Prints the runner's relay latency (a launch sent to the
other seat receiving it, so it includes both clients' loops), the server's
own histogram from /metrics (from a message's arrival at the socket to its
relay's write), the server's CPU time per message, its peak resident memory
and the machine's load.

    bench/server_load.py BUILD_DIR [ROOMS [PACE]]   (default 2000 rooms, 1.0 s)

PACE is the mean seconds between a bot's messages (the runner draws each wait
from 0.5 to 1.5 times it, so rooms do not throw in lockstep). A throw is two
messages, the launch and its rest, so the default 1.0 s is a throw every 2 s
in every room: rooms played at once as people play them, only faster (aiming
and the puck's slide take a person longer), some 2,000 messages a second for
2,000 rooms. A pace of 0.06 s (about 33,000 a second) saturates one core and
measures the queue, not the relay.
"""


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


def main(build, rooms, pace):
    server_bin = os.path.join(build, "server", "pucklane-server")
    sim = os.path.join(build, "tools", "pucklane-sim")
    cores = os.cpu_count() or 2
    pin = shutil.which("taskset")
    with tempfile.TemporaryDirectory() as tmp:
        server = Server(server_bin, os.path.join(tmp, "rooms.db"),
                        extra=LOAD_RUN + ["--per-address-limit", str(4 * rooms + 100)])
        server.start()
        if pin:
            subprocess.run([pin, "-pc", "0", str(server.proc.pid)], stdout=subprocess.DEVNULL, check=False)
        try:
            cmd = [sim, "--online", server.url, "--rooms", str(rooms), "--jobs", str(max(1, min(4, cores - 1))),
                   "--bot", "random", "--points", "11", "--seed", "1", "--pace", str(pace)]
            if pin and cores > 1:
                cmd = [pin, "-c", "1-%d" % (cores - 1)] + cmd
            start = time.monotonic()
            run = subprocess.run(cmd, capture_output=True, timeout=900)
            elapsed = time.monotonic() - start
            metrics = urllib.request.urlopen("http://127.0.0.1:%d/metrics" % server.port, timeout=10).read().decode()
            with open("/proc/%d/status" % server.proc.pid) as f:
                status = f.read()
            with open("/proc/%d/stat" % server.proc.pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            cpu = (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
            hwm = re.search(r"VmHWM:\s+(\d+) kB", status).group(1)
            le, total = histogram_p99(metrics)
            print(run.stdout.decode().strip())
            if run.returncode != 0:
                print(run.stderr.decode()[-2000:])
            print("server: %d relays, p99 at most %g ms (histogram bucket), peak RSS %.1f MB, %.1f s,"
                  " CPU %.1f s (%.0f us a message)"
                  % (total, le * 1000, int(hwm) / 1024.0, elapsed, cpu, 1e6 * cpu / max(1, total)))
            print("load:", subprocess.run(["uptime"], capture_output=True).stdout.decode().strip())
        finally:
            server.stop()
            server.kill()


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 2000,
         float(sys.argv[3]) if len(sys.argv) > 3 else 1.0)
