#!/usr/bin/env python3
"""Two and four runners saving one file at once, some killed on the way: the
file always reads as a whole record, no runner's save fails for another's,
and at most one temporary is left beside it.

    check_concurrent_saves.py PATH/TO/pucklane-sim
"""

import os
import plistlib
import random
import signal
import subprocess
import sys
import tempfile
import time

SIM = sys.argv[1]
ROUNDS = 40
failures = []


def reads(path):
    try:
        with open(path, "rb") as f:
            return "currentPuck" in plistlib.load(f)["$objects"][1]
    except Exception:
        return False


def main():
    rng = random.Random(20261218)
    with tempfile.TemporaryDirectory() as tmp:
        save = os.path.join(tmp, "game.data")
        for runners in (2, 4):
            subprocess.run([SIM, "--seed", "1", "--throws", "1", "--save", save], check=True,
                           capture_output=True, timeout=60)
            for n in range(ROUNDS):
                procs = [subprocess.Popen([SIM, "--seed", str(n * 10 + i), "--throws", "1",
                                           "--save", save],
                                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                         for i in range(runners)]
                killed = set()
                if n % 2:  # every other round, one runner is killed near its save
                    time.sleep(rng.uniform(0.0, 0.02))
                    victim = rng.randrange(runners)
                    procs[victim].send_signal(signal.SIGKILL)
                    killed.add(victim)
                for i, p in enumerate(procs):
                    _, err = p.communicate(timeout=60)
                    if i not in killed and p.returncode != 0:
                        failures.append(f"{runners} runners, round {n}: runner {i} exit "
                                        f"{p.returncode}: {err.decode(errors='replace').strip()}")
                if not reads(save):
                    failures.append(f"{runners} runners, round {n}: the save does not read "
                                    f"({os.path.getsize(save)} bytes)")
                beside = sorted(os.listdir(tmp))
                if len(beside) > 2:
                    failures.append(f"{runners} runners, round {n}: beside the save: {beside}")
    for f in failures[:20]:
        print("FAIL", f)
    print(f"{2 * ROUNDS} rounds, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
