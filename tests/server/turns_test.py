#!/usr/bin/env python3
"""Matches that last and friends watching, on 127.0.0.1: a side that lets its
turn's time run out loses, decided by the server once (across a kill -9 and
restarts too) and seen by both seats; resigning; watchers see what the seats
see, may send nothing but pings, and a room takes 32 of them."""

import asyncio
import json
import os
import sqlite3
import struct
import sys
import tempfile
import time
import urllib.request

import websockets

from serverlib import Failures, Server, device, finish, room_name, wait_for

# A day of turn time passes in 2 seconds.
SCALE = 43200
SETTINGS = {"boardLength": 0.0, "friction": 0.5, "bounciness": 0.5, "target": 11, "bumpers": False}


def hello(action, **more):
    return json.dumps(dict({"type": "hello", "version": 2, "physics": 1, "action": action}, **more))


async def recv(ws, timeout=5):
    return json.loads(await asyncio.wait_for(ws.recv(), timeout))


async def until(ws, pred, timeout=8):
    """Messages up to and with the first for which pred holds (None: none came in time)."""
    seen = []
    end = time.monotonic() + timeout
    try:
        while time.monotonic() < end:
            m = await recv(ws, max(0.05, end - time.monotonic()))
            seen.append(m)
            if pred(m):
                return seen
    except (websockets.exceptions.ConnectionClosed, asyncio.TimeoutError):
        pass
    return None


def connect(url, room, watch=False):
    return websockets.connect(url + "/play/" + room + ("?watch=1" if watch else ""), open_timeout=5,
                              close_timeout=1, max_size=None)


async def open_room(url, turn_days):
    """Blue's and Red's sockets on a new room with both seated: (room, blue, red, tokens)."""
    room = room_name()
    blue = await connect(url, room)
    await blue.send(hello("create", settings=dict(SETTINGS, turnDays=turn_days)))
    wb = await recv(blue)
    red = await connect(url, room)
    await red.send(hello("join"))
    wr = await recv(red)
    await until(blue, lambda m: m.get("event") == "joined")
    return room, blue, red, (wb["token"], wr["token"])


async def throw_once(ws, seq, state):
    """A launch the server works out: the puck to throw goes off the side."""
    x, y, _ = state["pucks"][state["puck"]]
    await ws.send(json.dumps({"type": "launch", "seq": seq, "puck": state["puck"], "from": [x, y],
                              "velocity": [3.0, -1.0]}))


async def resume_all(url, room, token):
    """Resumes the seat from the start: (welcome, every event up to the room's last)."""
    async with connect(url, room) as ws:
        await ws.send(hello("resume", token=token, seen=0))
        w = await recv(ws)
        if w.get("type") != "welcome":
            return w, []
        if w["seq"] == 0:
            return w, []
        got = await until(ws, lambda m: m.get("type") == "event" and m["seq"] >= w["seq"]) or []
        return w, [m for m in got if m.get("type") == "event"]


def clocks(db):
    c = sqlite3.connect(db)
    rows = c.execute("SELECT room, deadline FROM clocks").fetchall()
    c.close()
    return dict(rows)


def timeouts(events):
    return [e for e in events if e.get("event") == "timeout"]


async def time_out_across_restart(f, server, server_bin, db):
    url = server.url
    room, blue, red, tokens = await open_room(url, 1)
    welcome = json.loads(json.dumps({"state": None}))
    # Blue throws; the clock is Red's from the throw on.
    async with connect(url, room) as again:
        await again.send(hello("resume", token=tokens[0], seen=0))
        welcome = await recv(again)
        f.check(welcome.get("turnDeadline", 0) > welcome.get("now", 0),
                "a seat's welcome tells the turn's deadline: %s" % welcome)
        await throw_once(again, 1, welcome["state"])
        got = await until(again, lambda m: m.get("event") == "throw")
        f.check(got is not None, "Blue's throw is taken")
    await blue.close()
    await red.close()
    deadline = clocks(db).get(room)
    f.check(deadline is not None, "the room's clock is stored")
    # The server goes down before Red's time is up and comes back after.
    server.kill()
    wait_for(lambda: deadline is None or time.time() * 1000 > deadline + 200, 10)
    server.start()
    for rerun in range(2):
        for seat, token in enumerate(tokens):
            w, events = await resume_all(server.url, room, token)
            out = timeouts(events)
            f.check(len(out) == 1, "seat %d sees one time-out (start %d): %s" % (seat, rerun, out))
            if out:
                f.check(out[0]["seat"] == "red" and out[0]["winner"] == "blue" and
                        out[0]["message"] == "Red ran out of time", "Red lost by time: %s" % out[0])
            f.check(w.get("state", {}).get("phase") == "over", "the match is over for seat %d" % seat)
        f.check(room not in clocks(db), "the decided room keeps no clock")
        if rerun == 0:
            f.check(server.stop() == 0, "the server stops cleanly")
            server.start()
    return server


async def time_out_live(f, url, server):
    room, blue, red, _ = await open_room(url, 1)
    async with connect(url, room, watch=True) as watcher:
        seen = [await until(ws, lambda m: m.get("event") == "timeout") for ws in (blue, red, watcher)]
        f.check(all(s is not None for s in seen), "both seats and the watcher see Blue's time run out live")
        if all(seen):
            f.check(all(s[-1]["seat"] == "blue" and s[-1]["winner"] == "red" for s in seen),
                    "Blue lost by time: %s" % seen[0][-1])
        # A quarter of the time left, Blue was reminded (in the log, before the time-out).
        f.check(wait_for(lambda: ("room %s: Blue has" % room) in server.log_text(), 5),
                "the server reminds Blue at a quarter of the time left")
        # Nothing more: the decision is made once.
        more = await until(blue, lambda m: m.get("event") == "timeout", timeout=1.5)
        f.check(more is None, "no second time-out")
    await blue.close()
    await red.close()


async def resign(f, url):
    room, blue, red, _ = await open_room(url, 0)
    await red.send(json.dumps({"type": "resign", "seq": 1}))
    seen = [await until(ws, lambda m: m.get("event") == "resign") for ws in (blue, red)]
    f.check(all(s is not None for s in seen), "both seats see Red resign")
    if all(seen):
        e = seen[0][-1]
        f.check(e["winner"] == "blue" and e["message"] == "Red resigned" and e["state"]["phase"] == "over",
                "Blue wins when Red resigns: %s" % e)
    await blue.send(json.dumps({"type": "resign", "seq": 1}))
    r = await until(blue, lambda m: m.get("type") == "error")
    f.check(r is not None and r[-1]["code"] == "not-your-turn", "no resign once the match is over")
    # A room with no friend yet has nothing to resign.
    lone = room_name()
    async with connect(url, lone) as ws:
        await ws.send(hello("create", settings=SETTINGS))
        await recv(ws)
        await ws.send(json.dumps({"type": "resign", "seq": 1}))
        r = await until(ws, lambda m: m.get("type") == "error")
        f.check(r is not None and not r[-1]["fatal"], "resigning alone is refused")
    await blue.close()
    await red.close()


async def watchers_refused(f, url, metrics_url):
    room, blue, red, _ = await open_room(url, 0)
    async with connect(url, room, watch=True) as w:
        welcome = await recv(w)
        f.check(welcome.get("type") == "welcome" and welcome.get("watching") is True and
                "token" not in welcome, "a watcher's welcome holds no token: %s" % welcome)
        await w.send('{"type":"ping"}')
        got = await until(w, lambda m: m.get("type") == "pong")
        f.check(got is not None, "a watcher's ping is answered")
        frames = [hello("join"), json.dumps({"type": "resign", "seq": 1}),
                  json.dumps({"type": "launch", "seq": 1, "puck": 0, "from": [0.5, 3.1], "velocity": [0, -2]})]
        errors = []
        for fr in frames:
            try:
                await w.send(fr)
                r = await until(w, lambda m: m.get("type") == "error", timeout=3)
                if r:
                    errors.append(r[-1])
            except websockets.exceptions.ConnectionClosed:
                break
        f.check([e["code"] for e in errors] == ["watching"] * 3, "each is refused: %s" % errors)
        f.check([e["fatal"] for e in errors] == [False, False, True], "the third closes: %s" % errors)
        try:
            await asyncio.wait_for(w.recv(), 3)
        except (websockets.exceptions.ConnectionClosed, asyncio.TimeoutError):
            pass
        f.check(w.close_code is not None, "the watcher's socket is closed")
    # The match is untouched: Blue's first throw is still the one due.
    await blue.send(json.dumps({"type": "ping"}))
    async with connect(url, room, watch=True) as w:
        welcome = await recv(w)
        f.check(welcome["state"]["turn"] == 0 and welcome["state"]["round"] == 1 and
                welcome["seq"] == 1, "nothing a watcher sent touched the match: %s" % welcome)
    # 32 watchers; the 33rd is refused with a message.
    sockets = []
    try:
        for _ in range(32):
            ws = await connect(url, room, watch=True)
            sockets.append(ws)
            await recv(ws)
        metrics = urllib.request.urlopen(metrics_url, timeout=10).read().decode()
        f.check("\npucklane_watchers 32\n" in metrics, "32 watchers counted at /metrics")
        async with connect(url, room, watch=True) as extra:
            r = await recv(extra)
            f.check(r.get("type") == "error" and r.get("code") == "watchers-full" and r.get("fatal") and
                    "32 watchers" in r.get("message", ""), "the 33rd watcher is refused: %s" % r)
    finally:
        for ws in sockets:
            await ws.close()
    await blue.close()
    await red.close()
    metrics = urllib.request.urlopen(metrics_url, timeout=10).read().decode()
    f.check(wait_for(lambda: "\npucklane_watchers 0\n" in urllib.request.urlopen(metrics_url, timeout=10)
                     .read().decode(), 5), "the watchers are gone from /metrics")


def f32(v):
    if isinstance(v, float):
        return struct.unpack("f", struct.pack("f", v))[0]
    if isinstance(v, list):
        return [f32(x) for x in v]
    return v


async def watch_mid_match(f, url, sim, db, tmp):
    """Two headless devices play to 11; a watcher joins once throws are stored
    and follows to the end: its throws and final totals are both seats'."""
    room = room_name()
    blue = device(sim, url, room, "create", "--points", "11", "--seed", "7", "--trace",
                  "--board-length", "0.0")
    wait_for(lambda: os.path.exists(db) and sqlite3.connect(db).execute(
        "SELECT count(*) FROM rooms WHERE name = ?", (room,)).fetchone()[0], 10)
    red = device(sim, url, room, "join", "--seed", "8", "--bot", "random", "--trace")

    def stored_throws():
        c = sqlite3.connect(db)
        n = c.execute("SELECT count(*) FROM events WHERE room = ? AND json_extract(body, '$.event') = 'throw'",
                      (room,)).fetchone()[0]
        c.close()
        return n >= 4
    f.check(wait_for(stored_throws, 30), "the match is under way")
    async with connect(url, room, watch=True) as w:
        welcome = await recv(w)
        got = await until(w, lambda m: m.get("event") == "match", timeout=90) or []
    events = [m for m in got if m.get("type") == "event"]
    rb, bout, berr = finish(blue, 60)
    rr, rout, rerr = finish(red, 60)
    f.check(rb == 0 and rr == 0, "both devices finish: %s %s" % (berr.decode()[-500:], rerr.decode()[-500:]))
    f.check(welcome.get("watching") and len(events) > 0 and events[0]["seq"] == 1,
            "the watcher has the room's events from the start")
    f.check([e["seq"] for e in events] == list(range(1, len(events) + 1)), "in order, none missing")
    lines = [json.loads(l) for l in bout.decode().splitlines()]
    f.check(lines == [json.loads(l) for l in rout.decode().splitlines()], "both seats print the same trace")
    mine = [e for e in events if e["event"] in ("throw", "round", "match")]
    f.check(len(mine) == len(lines) and all(
        {k: f32(e.get(k)) for k in l} == {k: f32(v) for k, v in l.items()} for e, l in zip(mine, lines)),
        "the watcher saw the seats' throws, rounds and match")
    # The watcher's final state is the room's.
    async with connect(url, room, watch=True) as w:
        after = await recv(w)
    f.check(events and events[-1]["state"] == after["state"], "the watcher ends on the room's final state")


async def run(f, server_bin, sim, tmp):
    db = os.path.join(tmp, "rooms.db")
    server = Server(server_bin, db, extra=["--test-clock-scale", str(SCALE), "--metrics-bind",
                                           "127.0.0.1:0"]).start()
    try:
        metrics_url = "http://127.0.0.1:%d/metrics" % server.metrics_port
        await resign(f, server.url)
        await watchers_refused(f, server.url, metrics_url)
        await time_out_live(f, server.url, server)
        server = await time_out_across_restart(f, server, server_bin, db)
        await watch_mid_match(f, server.url, sim, db, tmp)
        f.check(server.stop() == 0, "SIGTERM stops the server cleanly")
    finally:
        server.kill()


def main(server_bin, sim):
    f = Failures()
    with tempfile.TemporaryDirectory() as tmp:
        asyncio.run(run(f, server_bin, sim, tmp))
    f.exit()


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
