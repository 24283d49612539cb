#!/usr/bin/env python3
"""The game in a real X window against hostile match servers on 127.0.0.1:
one that floods the socket with frames and one that never answers. The
window still answers a close within a second, and a server that never
welcomes is given up on and tried again.

usage: e2e_hostile.py PATH/TO/pucklane [--shots DIR]
"""

import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "server"))
import e2e_game as e2e  # noqa: E402
from serverlib import HostileServer, room_name  # noqa: E402

CLOSE_WITHIN = 1.0  # seconds from the close request to the program's end


class HostileTest(e2e.Test):
    def run(self):
        self.run_scenarios((self.flooding_server, self.silent_server))

    def against(self, mode):
        """The game joins a room on a hostile server; returns both."""
        hostile = HostileServer(mode)
        link = "http://127.0.0.1:%d/#join=%s" % (hostile.port, room_name())
        game = e2e.Game(self, self.folder(mode), mode, args=("--join", link))
        self.game = game
        return hostile, game

    def close_in_time(self, game, what):
        asked = time.monotonic()
        game.quit("window close")
        try:
            rc = game.proc.wait(CLOSE_WITHIN + 5)
        except Exception:
            rc = None
        took = time.monotonic() - asked
        self.check(rc == 0 and took <= CLOSE_WITHIN, "the window closes at once %s" % what,
                   "(%.2f s, exit %s)" % (took, rc))

    def flooding_server(self):
        hostile, game = self.against("flood")
        try:
            e2e.wait_until("the flood to reach the game", lambda: hostile.frames > 20000, 20)
            self.check(True, "the flood reaches the game", "(%d frames)" % hostile.frames)
            self.close_in_time(game, "under a flood")
        finally:
            hostile.stop()

    def silent_server(self):
        hostile, game = self.against("silent")
        try:
            e2e.wait_until("the game's socket", lambda: hostile.upgrades >= 1, 20)
            # No welcome within 10 seconds: a lost connection, tried again.
            e2e.wait_until("a second try", lambda: hostile.upgrades >= 2, 25)
            self.check(True, "a server that never welcomes is tried again")
            self.close_in_time(game, "while waiting on a silent server")
        finally:
            hostile.stop()


def main():
    return e2e.run_main(__doc__.splitlines()[0], HostileTest)


if __name__ == "__main__":
    sys.exit(main())
