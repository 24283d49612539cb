#!/usr/bin/env python3
"""End-to-end checks of the headless runner: arguments, summary, trace,
saving and resuming a record (read and written with plistlib)."""

import json
import os
import plistlib
import struct
import subprocess
import sys
import tempfile

SIM = sys.argv[1]
failures = []


def run(*args, check=True):
    p = subprocess.run([SIM, *args], capture_output=True, text=True, timeout=240)
    if check and p.returncode != 0:
        raise AssertionError(f"{args}: exit {p.returncode}: {p.stderr}")
    return p


def expect(cond, message):
    if not cond:
        failures.append(message)


def record(**fields):
    """A saved game in the keyed-archive layout, as the platform writes it."""
    xs = fields.pop("xs", [-1.0] * 8)
    ys = fields.pop("ys", [0.0] * 8)
    obj = {
        "$0": struct.pack("<I", 0xDEADBEEF),
        "isRedComputer": True, "isBlueComputer": False, "aiDifficulty": 0.3,
        "bumpers": False, "boardHeight": 1.0, "friction": 0.5, "elasticity": 0.8,
        "gamePoints": 21, "currentPuck": 8, "blueStarts": False,
        "blueScore": 0, "redScore": 0,
        "puckXs": struct.pack("<8d", *xs), "puckYs": struct.pack("<8d", *ys),
        "$class": plistlib.UID(2),
    }
    obj.update(fields)
    return {
        "$archiver": "NSKeyedArchiver", "$version": 100000,
        "$top": {"root": plistlib.UID(1)},
        "$objects": ["$null", obj,
                     {"$classname": "GameInfo", "$classes": ["GameInfo", "NSObject"]}],
    }


with tempfile.TemporaryDirectory() as tmp:
    # A match to 21 by default, with a summary naming the seed.
    p = run("--seed", "1")
    expect("seed 1" in p.stdout and "1 match" in p.stdout, f"summary: {p.stdout}")
    won = [l for l in p.stdout.splitlines() if l.startswith("last match:")]
    expect(won and int(won[0].split()[-1].split("-")[0]) >= 21, f"winner below 21: {p.stdout}")
    wins = "wins: Blue 1, Red 0" if won and won[0].split()[2] == "Blue" else "wins: Blue 0, Red 1"
    expect(wins in p.stdout.splitlines(), f"wins line disagrees with the winner: {p.stdout}")
    per_round = [l for l in p.stdout.splitlines() if l.startswith("points per round: Blue ")]
    expect(len(per_round) == 1, f"no points per round: {p.stdout}")

    # The trace: JSON Lines with keys in the documented order.
    p = run("--seed", "2", "--points", "11", "--trace")
    events = [json.loads(l) for l in p.stdout.splitlines()]
    keys = {
        "throw": ["event", "match", "round", "turn", "side", "puck", "from", "velocity", "ticks",
                  "pucks", "blueScore", "redScore", "blueTotal", "redTotal"],
        "refused": ["event", "match", "round", "turn", "side", "puck", "from", "velocity"],
        "round": ["event", "match", "round", "blueScore", "redScore", "blueTotal", "redTotal",
                  "nextStarter"],
        "match": ["event", "match", "rounds", "winner", "blueTotal", "redTotal"],
    }
    for e in events:
        expect(list(e) == keys[e["event"]], f"keys of {e}")
    expect(events[-1]["event"] == "match", "trace ends with the match")
    expect(max(events[-1]["blueTotal"], events[-1]["redTotal"]) >= 11, "target reached")
    expect(run("--seed", "2", "--points", "11", "--trace").stdout == p.stdout, "deterministic")

    # Bad arguments: exit status 2 and a message that names what is wrong.
    for bad, said in (
            (["--points", "12"], "--points takes 11 or 21, not '12'"),
            (["--friction", "2"], "--friction takes a setting position from 0 to 1"),
            (["--throws", "0"], "--throws takes a whole number of at least 1"),
            (["--bogus"], "unknown option '--bogus'"),
            (["--bogus", "3"], "unknown option '--bogus'"),
            (["--bogus=3"], "unknown option '--bogus'"),
            (["--seed"], "--seed needs a value"),
            (["--seed", "1", "--matches"], "--matches needs a value"),
            (["--trace=yes"], "--trace takes no value"),
            (["--bumpers", "maybe"], "--bumpers takes on or off, not 'maybe'"),
            (["--seed", "-3"], "--seed takes a whole number from 0 to 4294967295"),
            (["--seed=x"], "--seed takes a whole number from 0 to 4294967295, not 'x'"),
            (["stray"], "unexpected argument 'stray'"),
            (["--save", ""], "--save needs a file name"),
            (["--save="], "--save needs a file name"),
            (["--record", ""], "--record needs a file name"),
            (["--blue-difficulty", "1.5"], "--blue-difficulty takes a setting position"),
            (["--red-difficulty", "nan"], "--red-difficulty takes a setting position"),
            (["--red-difficulty", "-0.1"], "--red-difficulty takes a setting position"),
            (["--red-difficulty", "champ"],
             "--red-difficulty takes a setting position from 0 to 1 or champion, not 'champ'"),
            (["--jobs", "-1"], "--jobs takes a whole number from 0 to 1024"),
            (["--jobs", "two"], "--jobs takes a whole number from 0 to 1024"),
            (["--jobs", "2", "--throws", "5"], "--jobs plays whole matches"),
            (["--jobs", "2", "--rounds", "1"], "--jobs plays whole matches")):
        p = run(*bad, check=False)
        expect(p.returncode == 2 and p.stderr.startswith("pucklane-sim: " + said),
               f"{bad}: exit {p.returncode}, said {p.stderr.splitlines()[:1]}")

    # champion: the same seed plays the same match, not the setting's end's.
    champ = ["--seed", "6", "--points", "11", "--blue-difficulty", "champion", "--trace"]
    first = run(*champ)
    expect(first.returncode == 0 and first.stdout == run(*champ).stdout,
           "--blue-difficulty champion: not the same twice")
    expect(first.stdout != run(*champ[:5], "1", "--trace").stdout,
           "--blue-difficulty champion plays as 1")

    # --name=value is --name value.
    expect(run("--seed=5", "--points=11", "--trace").stdout
           == run("--seed", "5", "--points", "11", "--trace").stdout, "--name=value differs")

    # Output that can't be written: said, and exit status 1.
    for args, what in ((["--seed", "1", "--throws", "1"], "summary"),
                       (["--seed", "1", "--throws", "1", "--trace"], "trace"),
                       (["--help"], "usage")):
        with open("/dev/full", "w") as full:
            p = subprocess.run([SIM, *args], stdout=full, stderr=subprocess.PIPE, text=True,
                               timeout=60)
        expect(p.returncode == 1 and f"could not write the {what}: No space left" in p.stderr,
               f"{args} to /dev/full: exit {p.returncode}, said {p.stderr!r}")

    # Threads the system won't give (each would need a stack of a terabyte):
    # said, and the matches played on the one thread, the same.
    if not os.environ.get("ASAN_OPTIONS"):
        jobs = ["--seed", "1", "--matches", "3", "--points", "11", "--jobs", "3"]
        p = subprocess.run(["prlimit", "--stack=1099511627776", SIM, *jobs],
                           capture_output=True, text=True, timeout=120)
        expect(p.returncode == 0 and "threads could be made" in p.stderr
               and p.stdout == run(*jobs[:-1], "1").stdout,
               f"--jobs without threads: exit {p.returncode}, said {p.stderr!r}")

    # --save leaves a file beside it that it did not make alone.
    report = os.path.join(tmp, "report")
    with open(report + ".tmp", "w") as f:
        f.write("someone's notes")
    run("--seed", "1", "--throws", "1", "--save", report)
    with open(report + ".tmp") as f:
        expect(f.read() == "someone's notes", "--save touched report.tmp")
    expect(sorted(n for n in os.listdir(tmp) if n.startswith("report"))
           == ["report", "report.tmp"], f"beside the save: {sorted(os.listdir(tmp))}")

    # --jobs: match i is the match a single run seeded seed + i plays, and the
    # output does not depend on the number of threads.
    jobs = ["--seed", "4294967294", "--matches", "5", "--points", "11",
            "--blue-difficulty", "0.8"]
    one = run(*jobs, "--jobs", "1", "--trace").stdout
    expect(run(*jobs, "--jobs", "4", "--trace").stdout == one, "--jobs 4 trace differs")
    expect(run(*jobs, "--jobs", "0", "--trace").stdout == one, "--jobs 0 trace differs")
    expect(run(*jobs, "--jobs", "4").stdout == run(*jobs, "--jobs", "1").stdout,
           "--jobs 4 summary differs")
    by_match = {}
    for line in one.splitlines():
        e = json.loads(line)
        by_match.setdefault(e["match"], []).append(e)
    expect(sorted(by_match) == [1, 2, 3, 4, 5], f"matches of a --jobs run: {sorted(by_match)}")
    for i in range(5):
        seed = (4294967294 + i) % 2**32  # past the largest seed it wraps to 0
        alone = [json.loads(l) for l in run("--seed", str(seed), "--points", "11",
                                            "--blue-difficulty", "0.8", "--trace")
                 .stdout.splitlines()]
        for e in alone:
            e["match"] = i + 1
        expect(by_match.get(i + 1) == alone, f"match {i} is not the single run seeded {seed}")

    # A record written by plistlib, resumed; the record's computer flags
    # survive --save although the computer plays both sides.
    start = os.path.join(tmp, "start.data")
    with open(start, "wb") as f:
        plistlib.dump(record(blueScore=10, redScore=12, currentPuck=2, blueStarts=True,
                             isRedComputer=False, gamePoints=11,
                             xs=[0.5, 0.3, 0.4, 0.4, 0.5, 0.6, 0.7, 0.2],
                             ys=[0.2, 0.5, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0]),
                      f, fmt=plistlib.FMT_BINARY)
    saved = os.path.join(tmp, "saved.data")
    p = run("--seed", "4", "--record", start, "--throws", "1", "--save", saved, "--trace")
    first = json.loads(p.stdout.splitlines()[0])
    expect(first["turn"] == 3 and first["puck"] == 6 and first["side"] == "red",
           f"resumed at the wrong turn: {first}")
    with open(saved, "rb") as f:
        top = plistlib.load(f)
    expect(top["$archiver"] == "NSKeyedArchiver" and top["$version"] == 100000, "archive header")
    objs = top["$objects"]
    root = objs[top["$top"]["root"].data]
    cls = objs[root["$class"].data]
    expect(cls["$classname"] == "GameInfo", f"class {cls}")
    expect(root["$0"] == struct.pack("<I", 0xDEADBEEF), "marker")
    expect(root["isRedComputer"] is False and root["isBlueComputer"] is False, "computer flags")
    expect(root["gamePoints"] == 11 and root["currentPuck"] == 3, f"match fields {root}")
    expect(root["blueScore"] == 10 and root["redScore"] == 12, "totals")
    expect(len(root["puckXs"]) == 64 and len(root["puckYs"]) == 64, "puck arrays")

    # An unusable record: a fresh one, said on standard error.
    junk = os.path.join(tmp, "junk.data")
    with open(junk, "wb") as f:
        f.write(b"not a saved game")
    p = run("--seed", "1", "--record", junk, "--throws", "1", "--trace")
    expect("fresh record" in p.stderr, f"no word of the unusable record: {p.stderr}")
    expect(json.loads(p.stdout.splitlines()[0])["turn"] == 0, "fresh record starts at turn 0")
    p = run("--seed", "1", "--record", os.path.join(tmp, "missing"), "--throws", "1")
    expect(p.returncode == 0, "missing record")

    # --save to a folder that cannot be written: reported, exit 1.
    p = run("--seed", "1", "--throws", "1", "--save", os.path.join(tmp, "no", "such", "x"),
            check=False)
    expect(p.returncode == 1 and "could not write" in p.stderr, f"save failure: {p.returncode}")

    # A FIFO as the record or as the save: refused at once (the run would
    # block for ever otherwise) and left alone.
    fifo = os.path.join(tmp, "fifo")
    os.mkfifo(fifo)
    p = subprocess.run([SIM, "--seed", "1", "--throws", "1", "--record", fifo],
                       capture_output=True, text=True, timeout=20)
    expect(p.returncode == 0 and "not a regular file" in p.stderr, f"FIFO record: {p.stderr}")
    p = subprocess.run([SIM, "--seed", "1", "--throws", "1", "--save", fifo],
                       capture_output=True, text=True, timeout=20)
    expect(p.returncode == 1 and "not a regular file" in p.stderr, f"FIFO save: {p.stderr}")
    expect(os.path.exists(fifo) and not os.path.isfile(fifo), "the FIFO is left alone")

    # --save through a symlink writes the file it points to and keeps the link.
    target = os.path.join(tmp, "target.data")
    link = os.path.join(tmp, "link.data")
    os.symlink("target.data", link)
    run("--seed", "1", "--throws", "1", "--save", link)
    expect(os.path.islink(link) and os.path.isfile(target), "save through a symlink")
    with open(target, "rb") as f:
        expect(plistlib.load(f)["$objects"][1]["currentPuck"] == 0, "the target holds the save")

    # Absurd values are absorbed: totals clamped, a target of 0 read as 11,
    # a puck a float cannot place out of play; the trace stays JSON.
    absurd = os.path.join(tmp, "absurd.data")
    xs = [0.5, -1.0, -1.0, -1.0, -1.0, -1.0, -1.0, -1.0]
    with open(absurd, "wb") as f:
        plistlib.dump(record(blueScore=2 ** 31 - 1, redScore=-2 ** 31, gamePoints=0,
                             currentPuck=0, blueStarts=True, xs=xs, ys=[1e308] + [0.0] * 7),
                      f, fmt=plistlib.FMT_BINARY)
    p = run("--seed", "1", "--record", absurd, "--trace")
    events = [json.loads(l) for l in p.stdout.splitlines()]  # no inf or nan in them
    first = events[0]
    expect(first["pucks"][0][2] == 2, f"the unplaceable puck is out of play: {first['pucks'][0]}")
    expect(first["blueTotal"] == 999 and first["redTotal"] == 0, f"totals: {first}")
    match = [e for e in events if e["event"] == "match"]
    expect(match and match[0]["blueTotal"] >= 999, f"the match ends at once: {match}")

if failures:
    print("\n".join(failures))
    print(f"0 passed, {len(failures)} failed")
    sys.exit(1)
print("sim command checks passed")
