#!/usr/bin/env python3
"""The page's list of matches and its turn notifications, in headless
chromium against pucklane-server on 127.0.0.1, which serves the page and
pushes through a mock push service (TLS, 127.0.0.1) that decrypts each push.

The page holds Blue's seat in three rooms: one where it is Blue's turn (a
3-day limit), one where it is Red's, one that Red resigned. "Your matches"
lists them, Blue's turn first; "Tell me when it's my turn", tapped, hands the
subscription to the server for each seat; Red then throws in the room where
it was Red's turn, the server pushes to Blue (no socket), the mock decrypts
it, the page's service worker is given that payload and shows it, and the
notification's room opens in the page. Then, on a page with no PushManager,
the panel says so in one line; and a watch link opened in it follows the
match read-only.

What is real: the server, its Web Push encryption and VAPID, the push
service's HTTPS (a mock with a test CA), the page, its panel, its service
worker's notification and the room it opens. What is stubbed: the browser's
PushManager.subscribe (headless chromium has no push service; the stub hands
out the mock's endpoint and this script's keys), the push's delivery to the
worker (CDP ServiceWorker.deliverPushMessage with the payload the mock
decrypted) and the tap on the notification (the worker's openRoom, which its
notificationclick calls, run in the worker).

usage: turns_page_test.py SERVER PAGE_DIR OUT_DIR
Environment: CHROMIUM, PLAYWRIGHT (as browser_test.cjs)."""

import asyncio
import json
import os
import queue
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "server"))
from client_test import SETTINGS, Seat, open_seat  # noqa: E402
from push_test import CONTACT, MockPushService, Subscriber, make_certificates, throw  # noqa: E402
from serverlib import Failures, Server, room_name, wait_for  # noqa: E402

import online_test  # noqa: E402


class Page(online_test.Page):
    """turns_page.cjs, a line at a time."""

    def __init__(self, args):
        self.lines = queue.Queue()
        self.proc = subprocess.Popen(["node", os.path.join(HERE, "turns_page.cjs")] + args,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT)
        threading.Thread(target=self._read, daemon=True).start()

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait(timeout=10)


async def rooms(url):
    """Three rooms where Blue's seat is the page's: (room, token) of each,
    Blue's turn, Red's turn and over; and Red's token where Red is to throw."""
    made = {}
    for kind in ("yours", "theirs", "over"):
        room = room_name()
        settings = dict(SETTINGS, turnDays=3) if kind == "yours" else SETTINGS
        blue = await open_seat(url, room, {"action": "create", "settings": settings}, "127.0.0.2")
        red = await open_seat(url, room, {"action": "join"}, "127.0.0.3")
        await blue.until(lambda: blue.last >= 1)
        if kind == "theirs":
            await throw(blue)
            await red.until(lambda: red.state["side"] == "red" and red.state["phase"] == "launch")
        if kind == "over":
            await red.send({"type": "resign"})
            await blue.until(lambda: blue.state["phase"] == "over")
        made[kind] = (room, blue.token, red.token, dict(blue.state))
        for seat in (blue, red):
            await seat.ws.close()
            await seat.reader
    return made


async def red_throws(url, room, token):
    red = await open_seat(url, room, {"action": "resume", "token": token, "seen": 0}, "127.0.0.3")
    await red.until(lambda: red.state is not None)
    await throw(red)
    await red.ws.close()
    await red.reader


def main(server_bin, page_dir, out_dir):
    f = Failures()
    with tempfile.TemporaryDirectory() as tmp:
        ca, cert, key = make_certificates(tmp)
        mock = MockPushService(cert, key)
        db = os.path.join(tmp, "rooms.db")
        server = Server(server_bin, db, extra=["--web", page_dir, "--push-contact", CONTACT,
                                               "--push-test-endpoints", "--push-ca", ca]).start()
        page = None
        try:
            origin = "http://127.0.0.1:%d" % server.port
            made = asyncio.run(rooms(server.url))
            now = int(time.time())
            since = {"yours": now - 300, "theirs": now - 100, "over": now - 50}
            to_throw = {"yours": 0, "theirs": 1, "over": -1}
            lines = []
            for kind, (room, token, _, st) in made.items():
                deadline = (now + 3 * 86400) * 1000 if kind == "yours" else 0
                lines.append(" ".join(str(v) for v in (
                    origin, room, "blue", token, 0, since[kind], st["blueTotal"], st["redTotal"],
                    to_throw[kind], since[kind], deadline)))
            name = "page" + made["theirs"][0]
            subscriber = Subscriber(mock.url("ok", name))
            page = Page([origin + "/index.html", out_dir, "\n".join(lines) + "\n",
                         json.dumps(subscriber.json())])
            listed = json.loads(page.expect("ROWS"))
            order = [made["yours"][0], made["over"][0], made["theirs"][0]]
            f.check(len(listed) == 3 and listed[0].startswith("Against Red, 0-0: Your turn") and
                    "days left" in listed[0] and ": over" in listed[1] and "their turn" in listed[2],
                    "Your matches: Blue's turn first, then the newest: %s" % listed)
            f.check(page.expect("SUBSCRIBED").startswith("You'll be told"), "the panel says it's set")
            counts = {}

            def subscribed():
                c = sqlite3.connect(db)
                for room in order:
                    counts[room] = c.execute("SELECT count(*) FROM push_subscriptions WHERE room = ?",
                                             (room,)).fetchone()[0]
                c.close()
                return all(counts.values())
            f.check(wait_for(subscribed, 15), "the server holds the subscription for each seat: %s" % counts)
            # Red throws where it was Red's turn: Blue, away, is pushed.
            room, _, red_token, _ = made["theirs"]
            Seat.changed = None  # made on the first run's loop
            asyncio.run(red_throws(server.url, room, red_token))
            got = wait_for(lambda: mock.to("ok", name), 15)
            f.check(len(got) == 1, "one push reaches the mock: %d" % len(got))
            if got:
                payload = subscriber.decrypt(got[0][2])
                f.check(payload.get("room") == room and payload.get("url") == "/#play=" + room,
                        "the push names the room: %s" % payload)
                page.tell("push " + json.dumps(payload))
                shown = json.loads(page.expect("SHOWN"))
                f.check(shown["title"] == payload["title"] and shown["body"] == payload["body"] and
                        shown["tag"] == "pucklane-" + room, "the worker shows it: %s" % shown)
                opened = page.expect("OPENED")
                f.check(opened == room, "the notification's room opens on the page: %s" % opened)
            nopush = page.expect("NOPUSH")
            f.check(nopush == "not offered This browser can't tell you when it's your turn.",
                    "without PushManager the panel says so, in one line: %s" % nopush)
            watching = page.expect("WATCHING")
            f.check(watching == "-1 Watching: Blue is throwing",
                    "the page opened from a watch link follows the match: %s" % watching)
            page.tell("done")
            page.expect("DONE")
        except (RuntimeError, online_test.e2e.Failure) as e:
            f.check(False, str(e))
        finally:
            if page:
                page.stop()
            server.kill()
            mock.stop()
    f.exit()


if __name__ == "__main__":
    main(*sys.argv[1:4])
