#!/usr/bin/env python3
"""Devices that always come back and can't be frozen, on 127.0.0.1:

- a seat that missed over a thousand events resumes (the server sends the
  backlog as the socket takes it, never cutting it as a slow reader), and
  asks only for what it hasn't got; the headless device too;
- the headless device against hostile servers (silent, flooding) reports
  the welcome's time-out and tries again;
- its trace reaches a pipe a line at a time, while the match goes on."""

import asyncio
import json
import os
import select
import sqlite3
import subprocess
import sys
import tempfile
import time

import websockets

from serverlib import Failures, HostileServer, Server, device, room_name, wait_for

SETTINGS = {"boardLength": 0.5, "friction": 0.5, "bounciness": 0.5, "target": 11, "bumpers": False}
MISSED = 1100
PACE = 1 / 16  # seconds between one seat's messages: within the server's rate


class Seat:
    """One seat on its socket: reads every frame as it comes and keeps the
    room's latest state. Every seat's news wakes every waiter."""

    changed = None

    def __init__(self, ws):
        self.ws = ws
        self.token = None
        self.seat = None
        self.state = None
        self.last = 0  # the last event seen
        self.seq = 0  # this seat's own message number
        self.sent_at = 0.0
        if Seat.changed is None:
            Seat.changed = asyncio.Event()
        self.errors = []
        self.events = []  # the numbers of the events this socket got
        self.acks = {}  # seat: the last of its messages an event came for
        self.pongs = 0
        self.closed = False
        self.reader = asyncio.ensure_future(self._read())

    async def _read(self):
        try:
            await self._frames()
        except websockets.exceptions.ConnectionClosed:
            pass
        finally:
            self.closed = True
            self.changed.set()

    async def _frames(self):
        async for text in self.ws:
            m = json.loads(text)
            if m["type"] == "welcome":
                self.token, self.seat, self.state, self.last = m["token"], m["seat"], m["state"], m["seq"]
            elif m["type"] == "event":
                self.last, self.state = m["seq"], m.get("state", self.state)
                self.events.append(m["seq"])
                if "by" in m:
                    self.acks[m["by"]] = m["clientSeq"]
            elif m["type"] == "error":
                self.errors.append(m)
            elif m["type"] == "pong":
                self.pongs += 1
            self.changed.set()

    async def until(self, predicate, timeout=10):
        end = time.monotonic() + timeout
        while not predicate():
            self.changed.clear()
            left = end - time.monotonic()
            if left <= 0:
                raise RuntimeError("timed out on seat %s: %s" % (self.seat, self.errors[-3:]))
            try:
                await asyncio.wait_for(self.changed.wait(), left)
            except asyncio.TimeoutError:
                pass

    async def send(self, message):
        await asyncio.sleep(max(0.0, self.sent_at + PACE - time.monotonic()))
        self.sent_at = time.monotonic()
        self.seq += 1
        message["seq"] = self.seq
        await self.ws.send(json.dumps(message))


async def open_seat(url, room, hello, address):
    ws = await websockets.connect(url + "/play/" + room, open_timeout=10, close_timeout=1,
                                  max_size=None, local_addr=(address, 0))
    seat = Seat(ws)
    await ws.send(json.dumps(dict({"type": "hello", "version": 2, "physics": 1}, **hello)))
    await seat.until(lambda: seat.token is not None)
    return seat


async def play_until(blue, red, events):
    """Matches to 11 (and their rematches) until the room holds `events`:
    Blue throws up the middle, Red off the side."""
    seats = {"blue": blue, "red": red}

    async def applied(*senders):
        # Both sockets have the events of each sender's last message.
        await blue.until(lambda: all(s.acks.get(n.seat, 0) >= n.seq
                                     for s in (blue, red) for n in senders))

    # Until it is Blue's turn too: the seat taken back afterwards throws next.
    while blue.last < events or blue.state["phase"] != "launch" or blue.state["side"] != "blue":
        st = blue.state
        if st["phase"] == "over":
            for s in (blue, red):
                await s.send({"type": "rematch"})
            await applied(blue, red)
            continue
        thrower = seats[st["side"]]
        puck = st["puck"]
        velocity = [0.0, -3.0] if st["side"] == "blue" else [3.0, -1.0]
        await thrower.send({"type": "launch", "puck": puck, "from": [0.5, 4.3], "velocity": velocity})
        await applied(thrower)


async def resume(url, room, token, seen, address, expected):
    """A fresh socket takes the seat back; returns (the events it got, in
    the order they came, whether the socket closed)."""
    seat = await open_seat(url, room, {"action": "resume", "token": token, "seen": seen}, address)
    try:
        await seat.until(lambda: len(seat.events) >= expected or seat.closed, 30)
    except RuntimeError:
        pass
    await asyncio.sleep(0.5)  # nothing more to come
    await seat.ws.close()
    await seat.reader
    return seat.events, seat.closed and len(seat.events) < expected


async def missed_events(f, url):
    room = room_name()
    # Each seat from an address of its own, as two devices are.
    blue = await open_seat(url, room, {"action": "create", "settings": SETTINGS}, "127.0.0.2")
    red = await open_seat(url, room, {"action": "join"}, "127.0.0.3")
    await play_until(blue, red, MISSED + 10)
    # The pong comes after every event the server relayed before it.
    await blue.ws.send(json.dumps({"type": "ping"}))
    await blue.until(lambda: blue.pongs > 0)
    last = blue.last
    for s in (blue, red):
        await s.ws.close()
    cases = [
        # (what, seen, the events that must come)
        ("a seat that missed them all", 0, list(range(1, last + 1))),
        ("a seat that holds all but three", last - 3, [last - 2, last - 1, last]),
        ("a seat that holds them all", last, []),
    ]
    for what, seen, expected in cases:
        got, closed = await resume(url, room, blue.token, seen, "127.0.0.2", len(expected))
        f.check(not closed and got == expected,
                "%s (of %d) resumes: %d events, %s, closed %s" % (
                    what, last, len(got), "in order" if got == sorted(got) else "out of order",
                    closed))
    return room, blue.token, last


def read_until(stream, done, timeout):
    """What comes out of `stream` until done(all of it) or `timeout` seconds."""
    said = b""
    end = time.monotonic() + timeout
    while not done(said) and time.monotonic() < end:
        if select.select([stream], [], [], 0.5)[0]:
            chunk = os.read(stream.fileno(), 65536)
            if not chunk:
                break
            said += chunk
    return said


def stored(db, room, where=""):
    c = sqlite3.connect(db)
    try:
        return c.execute("SELECT count(*), max(seq) FROM events WHERE room = ?" + where,
                         (room,)).fetchone()
    finally:
        c.close()


def runner_resumes(f, sim, server, room, token, last):
    """The headless device takes the long room's seat back with nothing
    held: every missed throw in its trace, then a throw of its own."""
    throws = stored(server.db, room, " AND json_extract(body, '$.event') = 'throw'")[0]
    proc = subprocess.Popen([sim, "--online", server.url, "--room", room, "--resume", token,
                             "--seen", "0", "--trace", "--bot", "random"],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        out = read_until(proc.stdout, lambda b: b.count(b'"event":"throw"') >= throws, 60)
        f.check(out.count(b'"event":"throw"') == throws and proc.poll() is None,
                "the runner resumed prints the %d missed throws and plays on (%d printed)"
                % (throws, out.count(b'"event":"throw"')))
        f.check(wait_for(lambda: stored(server.db, room)[1] > last, 20),
                "the resumed runner throws in its turn")
    finally:
        proc.kill()
        proc.communicate(timeout=10)


def hostile_servers(f, sim):
    """The runner against a server that never welcomes, quiet or flooding:
    the welcome times out, said so, and it tries again."""
    for mode in ("silent", "flood"):
        hostile = HostileServer(mode)
        proc = subprocess.Popen([sim, "--online", hostile.url, "--room", room_name(), "--join"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        started = time.monotonic()
        try:
            # The first try's end is the welcome's time-out, at 10 s.
            said = read_until(proc.stderr, lambda b: b"no welcome" in b, 30)
            took = time.monotonic() - started
            line = said.splitlines()[0] if said else b""
            f.check(b"no welcome within 10 seconds" in line and 9.5 < took < 20,
                    "%s server: the runner reports the welcome's time-out after %.1f s: %r"
                    % (mode, took, line))
            f.check(mode != "flood" or hostile.frames > 1000,
                    "the flood reached the runner (%d frames)" % hostile.frames)
            again = wait_for(lambda: hostile.upgrades >= 2, 10)
            f.check(again, "%s server: the runner tries again (%d upgrades)" % (mode, hostile.upgrades))
        finally:
            proc.kill()
            proc.communicate(timeout=10)
            hostile.stop()


def trace_into_a_pipe(f, server, sim, db):
    """A slow match's first trace line reaches the pipe right after its throw."""
    room = room_name()
    blue = device(sim, server.url, room, "create", "--points", "11", "--seed", "3", "--pace",
                  "0.4", "--trace")
    red = None
    try:
        def room_made():
            if not os.path.exists(db):
                return False
            c = sqlite3.connect(db)
            try:
                return c.execute("SELECT count(*) FROM rooms WHERE name = ?", (room,)).fetchone()[0]
            finally:
                c.close()
        f.check(wait_for(room_made, 10), "the room is made")
        red = device(sim, server.url, room, "join", "--seed", "4", "--pace", "0.4")
        first = read_until(blue.stdout, lambda b: b"\n" in b, 30).split(b"\n")[0]
        c = sqlite3.connect(db)
        throws = c.execute("SELECT count(*) FROM events WHERE room = ? AND "
                           "json_extract(body, '$.event') = 'throw'", (room,)).fetchone()[0]
        c.close()
        f.check(b'"event":"throw"' in first and throws <= 2 and blue.poll() is None,
                "the first trace line comes with the first throws (%d stored), not in a block: %r"
                % (throws, first[:60]))
    finally:
        for p in (blue, red):
            if p is not None:
                p.kill()
                p.communicate(timeout=10)


def main(server_bin, sim):
    f = Failures()
    hostile_servers(f, sim)
    with tempfile.TemporaryDirectory() as tmp:
        # Launches alone may take a match past its usual cap of events.
        server = Server(server_bin, os.path.join(tmp, "rooms.db"), extra=["--match-events", "5000"]).start()
        try:
            long_room = asyncio.run(asyncio.wait_for(missed_events(f, server.url), 150))
            runner_resumes(f, sim, server, *long_room)
            trace_into_a_pipe(f, server, sim, server.db)
            f.check(server.alive(), "the server is still up")
        finally:
            server.kill()
    f.exit()


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
