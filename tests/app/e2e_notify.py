#!/usr/bin/env python3
"""The game in a real X window, its window without the focus, on a private
session bus with a stand-in notification service: the friend's throw
flashes the window and shows "Your turn against Blue: 0-0" through the
service.

usage: e2e_notify.py PATH/TO/pucklane PATH/TO/pucklane-server PATH/TO/notification_stub
(run under dbus-run-session)
"""

import asyncio
import ctypes
import os
import sqlite3
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "server"))
import e2e_game as e2e  # noqa: E402
from client_test import SETTINGS, Seat, open_seat  # noqa: E402
from push_test import throw  # noqa: E402
from serverlib import Server, room_name  # noqa: E402


def lines(path):
    try:
        with open(path) as f:
            return f.read().splitlines()
    except FileNotFoundError:
        return []


def red_joined(db, room):
    c = sqlite3.connect(db)
    row = c.execute("SELECT red_token FROM rooms WHERE name = ?", (room,)).fetchone()
    c.close()
    return row is not None and row[0] != ""


async def create(server, room):
    blue = await open_seat(server.url, room, {"action": "create", "settings": SETTINGS}, "127.0.0.2")
    token = blue.token
    await blue.ws.close()
    await blue.reader
    return token


async def blue_throws(server, room, token):
    blue = await open_seat(server.url, room, {"action": "resume", "token": token, "seen": 1}, "127.0.0.2")
    await blue.until(lambda: blue.state["side"] == "blue" and blue.state["phase"] == "launch")
    await throw(blue)
    await blue.ws.close()
    await blue.reader


class NotifyTest(e2e.Test):
    def __init__(self, program, shots, server_bin, stub):
        super().__init__(program, shots)
        self.server_bin, self.stub = server_bin, stub

    def run(self):
        self.run_scenarios((self.friend_throws_while_away,))

    def unfocus(self):
        """No window has the keyboard's focus, as when the player works elsewhere."""
        x = self.x.x
        x.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
        x.XSetInputFocus(self.x.dpy, 0, 0, 0)  # None, RevertToNone, CurrentTime
        x.XSync(self.x.dpy, 0)

    def friend_throws_while_away(self):
        work = self.folder("notify")
        log = os.path.join(work, "notified.log")
        self.procs.start([self.stub, log, "120"])
        e2e.wait_until("the notification service", lambda: lines(log) == ["ready"], 10)
        db = os.path.join(work, "rooms.db")
        server = Server(self.server_bin, db).start()
        try:
            room = room_name()
            Seat.changed = None
            token = asyncio.run(create(server, room))
            link = "http://127.0.0.1:%d/#join=%s" % (server.port, room)
            self.game = e2e.Game(self, self.folder("red"), "red", args=("--join", link))
            e2e.wait_until("the game to join", lambda: red_joined(db, room), 20)
            self.unfocus()
            Seat.changed = None
            asyncio.run(blue_throws(server, room, token))
            got = e2e.wait_until("the notification", lambda: lines(log)[1:], 20)
            self.check(got == ["0\tPucklane\tYour turn against Blue: 0-0"],
                       "the friend's throw is told through the desktop's service", repr(got))
            hints = subprocess.run(["xprop", "-id", self.game.window, "WM_HINTS"], env=self.xenv,
                                   capture_output=True, timeout=10).stdout.decode()
            self.check("urgency hint bit is set" in hints, "the window is flashed", repr(hints))
        finally:
            server.kill()


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    server_bin, stub = sys.argv[2], sys.argv[3]
    del sys.argv[2:]
    return e2e.run_main(__doc__.splitlines()[0],
                        lambda program, shots: NotifyTest(program, shots, server_bin, stub))


if __name__ == "__main__":
    sys.exit(main())
