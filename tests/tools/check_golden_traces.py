#!/usr/bin/env python3
"""Plays a few seeded cases with the runner and compares each trace with the
hash recorded here, so that a change to the engine's arithmetic shows even
when every build changes alike. A deliberate change of behaviour records the
new hashes (run with --print) in the same commit, saying why.

usage: check_golden_traces.py RUNNER [--print]
"""
import hashlib
import subprocess
import sys

# (arguments, SHA-256 of standard output, events in the trace)
GOLDEN = [
    ("--seed 21 --trace",
     "0f1a1821280fb02703917bf6319b1e85cf8cc4048ef6871bca113910e93737e2", 244),
    ("--seed 9 --points 11 --bumpers on --difficulty 1 --elasticity 0.8 --trace",
     "ac011391974a48b1eca944484c7cfec5d6eb2cad3fc7273d2906bf2b3964ec34", 28),
    ("--seed 4000000000 --board-length 1 --friction 0 --difficulty 0.2 --rounds 3 --trace",
     "12f6e45ea71eef1d7191b3e70e6e81fa61a05183e6c94bc5a6cca2f9273e952d", 27),
    ("--seed 0 --friction 1 --elasticity 0 --board-length 0 --throws 40 --trace",
     "f0959a742301d443d79e38d421f12bf6dec70324f6637766833e920e4a2f6693", 46),
]


def main():
    runner = sys.argv[1]
    show = "--print" in sys.argv[2:]
    failed = False
    for args, digest, events in GOLDEN:
        out = subprocess.run([runner] + args.split(), check=True, capture_output=True).stdout
        got = hashlib.sha256(out).hexdigest()
        lines = out.count(b"\n")
        if show:
            print(f'    ("{args}", "{got}", {lines}),')
        elif got != digest or lines != events:
            print(f"TRACE CHANGED ({args}): {lines} events, sha256 {got}")
            failed = True
        else:
            print(f"same trace ({args}): {lines} events")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
