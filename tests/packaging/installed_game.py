#!/usr/bin/env python3
"""Starts an installed game (a staged installation's bin/pucklane) in its own
Xvfb from a working folder of its own and checks that it finds its data: the
board is drawn with the wood and Blue's puck at the start, no font is
missing, and Ctrl+Q ends it normally. Reuses the end-to-end test's X
machinery; every wait polls with a deadline.

usage: installed_game.py PATH/TO/bin/pucklane [--shot FILE]
  --shot FILE  save the frame looked at (or the last one, on failure)
"""

import argparse
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app"))
import e2e_game as e2e  # noqa: E402


class Session:
    """What e2e_game.Game needs of its test: the program, the X server and
    the processes to end."""

    def __init__(self, program, work):
        self.program = program
        self.procs = e2e.Processes()
        self.display = e2e.start_xvfb(self.procs, work)
        self.xenv = dict(os.environ, DISPLAY=self.display)
        self.x = e2e.XClient(self.display)

    def close(self):
        self.x.close()
        self.procs.stop_all()


def wood_shows(shot):
    """The wood's grain over the middle of the board: warm colours (red
    well above blue) and many of them, where a missing image leaves one."""
    samples = shot.samples(120, 120, 260, 300, step=4.0)
    warm = sum(1 for r, g, b in samples if r > b + 30) / len(samples)
    return warm > 0.8 and len(set(samples)) > 20


def run(program, shot_path):
    work = tempfile.mkdtemp(prefix="pucklane-installed-")
    session = None
    game = None
    try:
        session = Session(program, work)
        game = e2e.Game(session, os.path.join(work, "elsewhere"), "installed")
        game.wait_still("the board with Blue's puck at the start", e2e.Shot.blue_to_throw,
                        e2e.DEADLINE_START)
        if not wood_shows(game.last):
            raise e2e.Failure("the board shows no wood: its image was not found")
        log = game.log_text()
        if "can't open the font" in log:
            raise e2e.Failure("a font is missing:\n" + log)
        game.quit("ctrl+q")
        rc = game.wait_exit()
        if rc != 0:
            raise e2e.Failure("the game ended with status %s:\n%s" % (rc, game.log_text()))
        print("ok: the installed game drew its board and ended normally")
        return 0
    except e2e.Failure as e:
        print("FAIL: %s" % e)
        if game is not None:
            print("the program said:\n" + game.log_text())
        return 1
    finally:
        if shot_path and game is not None and game.last is not None:
            game.last.save_png(shot_path)
        if session is not None:
            session.close()
        shutil.rmtree(work, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("program")
    ap.add_argument("--shot")
    args = ap.parse_args()
    return run(os.path.abspath(args.program), args.shot)


if __name__ == "__main__":
    sys.exit(main())
