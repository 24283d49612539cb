#!/usr/bin/env python3
"""The shot log end to end: records the runner saves replay with every throw
ending as logged (settings changed mid-match included) and print the live
trace again; a damaged log is dropped and the rest of the record loads; an
over-long log makes the file unusable; a file without a log has nothing to
replay."""

import os
import plistlib
import re
import struct
import subprocess
import sys
import tempfile

SIM = sys.argv[1]
failures = []


def run(*args):
    return subprocess.run([SIM, *args], capture_output=True, text=True, timeout=240)


def expect(cond, message):
    if not cond:
        failures.append(message)


def replay(path):
    p = run("--replay", path, "--trace")
    last = p.stderr.strip().splitlines()[-1] if p.stderr.strip() else ""
    m = re.fullmatch(r"replay: (\d+) throws, (\d+) ended as logged", last)
    return p, (int(m.group(1)), int(m.group(2))) if m else None


def live_events(trace):
    return [line for line in trace.splitlines() if '"event":"refused"' not in line]


def log_blob(path):
    with open(path, "rb") as f:
        archive = plistlib.load(f)
    return archive, archive["$objects"][1]["shotLog"]


def with_blob(path, out, blob):
    archive, _ = log_blob(path)
    archive["$objects"][1]["shotLog"] = blob
    with open(out, "wb") as f:
        plistlib.dump(archive, f, fmt=plistlib.FMT_BINARY)


HEADER = 4 + 4 + 1 + 4 + 4 + 64 + 64 + 29  # version, start, settings
THROW = 1 + 1 + 16 + 8 + 8 * 9 + 16


with tempfile.TemporaryDirectory() as tmp:
    saved = os.path.join(tmp, "a.data")

    # Varied seeded matches, each stopped within its first match so the log
    # holds every throw of the live trace.
    cases = [
        ["--seed", "1", "--throws", "40"],
        ["--seed", "2", "--throws", "7", "--bumpers", "on", "--points", "11"],
        ["--seed", "3", "--throws", "30", "--friction", "0.05", "--elasticity", "0.1",
         "--difficulty", "0.95"],
        ["--seed", "4", "--throws", "60", "--board-length", "0", "--friction", "1",
         "--elasticity", "1", "--difficulty", "0"],
        ["--seed", "5", "--throws", "12", "--elasticity", "0", "--bumpers", "on"],
    ]
    for case in cases:
        live = run(*case, "--save", saved, "--trace")
        expect(live.returncode == 0, f"{case}: exit {live.returncode}")
        p, counts = replay(saved)
        n = int(case[3])
        expect(p.returncode == 0 and counts == (n, n), f"{case}: replay {counts}: {p.stderr}")
        expect(p.stdout.splitlines() == live_events(live.stdout),
               f"{case}: the replay's trace is not the live one")

    # Settings changed between throws (as the settings screen does: the next
    # board is built from the changed record) replay where they happened.
    chain = [
        ["--seed", "9", "--throws", "10"],
        ["--seed", "10", "--friction", "0.1", "--bumpers", "on", "--throws", "12"],
        ["--seed", "11", "--board-length", "0.2", "--elasticity", "0.3", "--throws", "9"],
    ]
    path = None
    for i, args in enumerate(chain):
        nxt = os.path.join(tmp, f"chain{i}.data")
        run(*args, *(["--record", path] if path else []), "--save", nxt)
        path = nxt
    _, blob = log_blob(path)
    tags, at = [], HEADER + 4
    while at < len(blob):
        tags.append(blob[at])
        at += THROW if blob[at] == 1 else 1 + 29
    expect(tags.count(2) == 2 and tags.count(1) == 31, f"settings changes logged: {tags}")
    p, counts = replay(path)
    expect(counts == (31, 31), f"settings changed mid-match: replay {counts}: {p.stderr}")

    # The end of a match starts a new log.
    run("--seed", "6", "--matches", "1", "--points", "11", "--save", saved)
    p, counts = replay(saved)
    expect(p.returncode == 1 and "holds no throw" in p.stderr, f"after a match: {p.stderr}")

    # The log's blob: header, count, entries.
    run("--seed", "21", "--throws", "5", "--save", saved)
    _, blob = log_blob(saved)
    count_at = HEADER
    count = struct.unpack_from("<I", blob, count_at)[0]
    expect(count == 5 and len(blob) == HEADER + 4 + 5 * THROW,
           f"log layout: {count} entries in {len(blob)} bytes")
    summary = run("--record", saved, "--throws", "1")
    totals = re.search(r"match in progress: .*", summary.stdout)

    first = count_at + 4
    status_at = first + 1 + 1 + 16 + 8 + 8  # the first puck's status
    damaged = {
        "truncated": blob[:-3],
        "runs on": blob + b"\0",
        "bad version": struct.pack("<I", 9) + blob[4:],
        "bad status": blob[:status_at] + b"\x07" + blob[status_at + 1:],
        "bad tag": blob[:first] + b"\x09" + blob[first + 1:],
        # The last throw's first puck elsewhere than the record has it.
        "does not fit": blob[:len(blob) - THROW + 1 + 1 + 16 + 8]
        + struct.pack("<ff", 0.123, 1.234) + b"\x01"
        + blob[len(blob) - THROW + 1 + 1 + 16 + 8 + 9:],
    }
    for name, bad in damaged.items():
        broken = os.path.join(tmp, "broken.data")
        with_blob(saved, broken, bad)
        p = run("--record", broken, "--throws", "1")
        expect(p.returncode == 0 and "shot log was dropped" in p.stderr
               and "fresh record" not in p.stderr, f"{name}: {p.stderr}")
        # Nothing else is lost: the match resumes as it stood.
        expect(re.search(r"match in progress: .*", p.stdout).group(0) == totals.group(0),
               f"{name}: the record did not load as it was")
        p, counts = replay(broken)
        expect(p.returncode == 1 and "nothing to replay" in p.stderr, f"{name}: replay {p.stderr}")

    # A launch no game makes (far too fast to come to rest in any time a
    # throw takes) is not run: the replay ends, that throw not as logged.
    velocity_at = first + 1 + 1 + 8 + 4
    fast = blob[:velocity_at] + struct.pack("<f", -1.0e7) + blob[velocity_at + 4:]
    broken = os.path.join(tmp, "fast.data")
    with_blob(saved, broken, fast)
    p, counts = replay(broken)
    expect(counts == (5, 4), f"a launch no game makes: replay {counts}: {p.stderr}")

    over = blob[:count_at] + struct.pack("<I", 4097) + blob[count_at + 4:]
    broken = os.path.join(tmp, "long.data")
    with_blob(saved, broken, over)
    p = run("--record", broken, "--throws", "1")
    expect("fresh record" in p.stderr, f"over-long log: {p.stderr}")

    # A file from before the log: it loads and plays on, with nothing to replay.
    archive, _ = log_blob(saved)
    del archive["$objects"][1]["shotLog"]
    old = os.path.join(tmp, "old.data")
    with open(old, "wb") as f:
        plistlib.dump(archive, f, fmt=plistlib.FMT_BINARY)
    p = run("--record", old, "--throws", "2", "--save", old)
    expect(p.returncode == 0 and p.stderr == "", f"old file: {p.stderr}")
    p, counts = replay(old)
    expect(counts == (2, 2), f"old file, played on: replay {counts}: {p.stderr}")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("replays ok")
