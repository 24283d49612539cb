#!/usr/bin/env python3
"""The game's command line, no display needed: --help, --version, a clear
error with exit status 2 for anything else, and without a display a word of
it and exit status 1 rather than a game no one sees.

    check_game_command.py PATH/TO/pucklane
"""

import os
import subprocess
import sys
import tempfile

GAME = sys.argv[1]
failures = []

with tempfile.TemporaryDirectory() as tmp:
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
    env.update(HOME=os.path.join(tmp, "home"), XDG_DATA_HOME=os.path.join(tmp, "data"),
               XDG_RUNTIME_DIR=tmp, SDL_AUDIODRIVER="dummy")
    for args, code, out, err in (
            (["--help"], 0, "usage: pucklane", ""),
            (["-h"], 0, "usage: pucklane", ""),
            (["--version"], 0, "pucklane ", ""),
            (["--bogus"], 2, "", "pucklane: unknown option '--bogus'\nusage: pucklane"),
            (["--bogus=1"], 2, "", "pucklane: unknown option '--bogus'"),
            (["--help=yes"], 2, "", "pucklane: --help takes no value"),
            (["stray"], 2, "", "pucklane: unexpected argument 'stray'"),
            ([], 1, "", "pucklane: no display to show the game on")):
        p = subprocess.run([GAME, *args], env=env, capture_output=True, text=True, timeout=30)
        if p.returncode != code or not p.stdout.startswith(out) or not p.stderr.startswith(err):
            failures.append(f"{args}: exit {p.returncode}, out {p.stdout[:80]!r}, "
                            f"err {p.stderr[:200]!r}")
    p = subprocess.run([GAME, "--version"], capture_output=True, text=True, timeout=30)
    version = p.stdout.split()[-1] if p.stdout else ""
    if not version[:1].isdigit():
        failures.append(f"--version names no version: {p.stdout!r}")
    # No display: nothing of the save folder but the lock is made.
    folder = os.path.join(tmp, "data", "pucklane")
    if os.path.exists(folder) and sorted(os.listdir(folder)) != ["game.lock"]:
        failures.append(f"without a display the game left {sorted(os.listdir(folder))}")

for f in failures:
    print("FAIL", f)
print(f"{len(failures)} failed")
sys.exit(1 if failures else 0)
