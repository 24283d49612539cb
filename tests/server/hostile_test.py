#!/usr/bin/env python3
"""Hostile input against the server: each case refused as documented
(docs/protocol.md), the server stays up, and an honest match beside them
finishes."""

import asyncio
import json
import os
import socket
import sqlite3
import struct
import sys
import tempfile
import time

import websockets

from serverlib import Failures, Server, device, finish, room_name, wait_for

SETTINGS = {"boardLength": 0.5, "friction": 0.5, "bounciness": 0.5, "target": 11, "bumpers": False}


def hello_create():
    return json.dumps({"type": "hello", "version": 2, "physics": 1, "action": "create", "settings": SETTINGS})


def hello_join():
    return json.dumps({"type": "hello", "version": 2, "physics": 1, "action": "join"})


async def exchange(url, frames, path=None, timeout=5, source=None):
    """Sends the frames on a fresh socket (from the address `source`);
    returns (replies, close code) once the socket closes or a non-fatal error
    came after the last frame."""
    replies = []
    where = {"local_addr": (source, 0)} if source else {}
    async with websockets.connect(url + (path or "/play/" + room_name()), max_size=None,
                                  open_timeout=timeout, close_timeout=1, **where) as ws:
        try:
            for fr in frames:
                await ws.send(fr)
            while True:
                r = json.loads(await asyncio.wait_for(ws.recv(), timeout))
                replies.append(r)
                if r.get("type") == "error" and not r.get("fatal"):
                    break
        except (websockets.exceptions.ConnectionClosed, asyncio.TimeoutError):
            pass
        return replies, ws.close_code


async def next_event(ws, timeout=5):
    """The next event on the socket (presence and the like skipped), or None."""
    try:
        while True:
            r = json.loads(await asyncio.wait_for(ws.recv(), timeout))
            if r.get("type") == "event":
                return r
    except (websockets.exceptions.ConnectionClosed, asyncio.TimeoutError):
        return None


def hello_resume(token):
    return json.dumps({"type": "hello", "version": 2, "physics": 1, "action": "resume", "token": token, "seen": 0})


async def seat_pings(url, room, hello, pings, source):
    """Says `hello` on a fresh socket from the address `source`, then sends
    the pings at once; returns (the answer to hello, the errors met)."""
    async with websockets.connect(url + "/play/" + room, open_timeout=5, close_timeout=1,
                                  local_addr=(source, 0)) as ws:
        await ws.send(hello)
        welcome = json.loads(await asyncio.wait_for(ws.recv(), 5))
        if welcome.get("type") != "welcome":
            return welcome, [welcome]
        for _ in range(pings):
            await ws.send('{"type":"ping"}')
        errors, pongs = [], 0
        try:
            while pongs < pings:
                r = json.loads(await asyncio.wait_for(ws.recv(), 3))
                pongs += r.get("type") == "pong"
                if r.get("type") == "error":
                    errors.append(r)
                    break
        except (websockets.exceptions.ConnectionClosed, asyncio.TimeoutError):
            pass
        return welcome, errors


def last_error(replies):
    errors = [r for r in replies if r.get("type") == "error"]
    return errors[-1] if errors else None


async def cases(f, url):
    launch = {"type": "launch", "seq": 1, "puck": 0, "from": [0.5, 4.3], "velocity": [0.0, -3.0]}
    big = json.dumps({"type": "ping", "pad": "x" * 5000})
    table = [
        # (name, frames after the path's hello, expected code, fatal, close code)
        ("malformed JSON", ["{bad"], "malformed", True, 1008),
        ("truncated JSON", ['{"type":"hello","version":2,'], "malformed", True, 1008),
        ("not an object", ["[1,2,3]"], "malformed", True, 1008),
        ("wrong types", ['{"type":"hello","version":"2","physics":1,"action":"join"}'], "malformed", True, 1008),
        ("version-1 hello", ['{"type":"hello","version":1,"action":"join"}'], "version", True, 1008),
        ("unknown version", ['{"type":"hello","version":3,"physics":1,"action":"join"}'], "version", True, 1008),
        ("no physics", ['{"type":"hello","version":2,"action":"join"}'], "malformed", True, 1008),
        ("other physics", [json.dumps(json.loads(hello_create()) | {"physics": 99})], "version", True, 1008),
        ("binary frame", [b"\x00\x01\x02"], "binary", True, 1003),
        ("oversize frame", [big], "too-big", True, 1009),
        ("launch before hello", [json.dumps(launch)], "hello-first", True, 1008),
        ("NaN", [hello_create(), json.dumps(launch).replace("-3.0", "NaN")], "malformed", True, 1008),
        ("huge number", [hello_create(), json.dumps(launch).replace("-3.0", "1e400")], "malformed", True, 1008),
        ("large number", [hello_create(), json.dumps(launch).replace("-3.0", "-1e30")], "malformed", True, 1008),
        ("fast launch", [hello_create(), json.dumps(launch).replace("-3.0", "-90000")], "bad-throw", False, None),
        ("launch at speed 49", [hello_create(), json.dumps(launch).replace("-3.0", "-49.0")], "bad-throw", False, None),
        ("wrong puck", [hello_create(), json.dumps(dict(launch, puck=5))], "bad-throw", False, None),
        ("version-1 rest", [hello_create(), json.dumps({"type": "rest", "seq": 1, "puck": 0, "ticks": 9,
                                                         "pucks": [[0.5, 1.0, 1]] * 8})], "version", True, 1008),
        ("digest not hex", [hello_create(), json.dumps(dict(launch, restDigest="zz"))], "malformed", True, 1008),
        ("skipped sequence", [hello_create(), json.dumps(dict(launch, seq=5))], "bad-seq", False, None),
        ("repeated sequence", [hello_create(), json.dumps(launch), json.dumps(launch)], "duplicate", False, None),
        ("second hello", [hello_create(), hello_create()], "hello-first", True, 1008),
        ("guessed room name", [hello_join()], "no-such-room", True, 1008),
        ("resume unknown room", [json.dumps({"type": "hello", "version": 2, "physics": 1, "action": "resume",
                                             "token": "0" * 32, "seen": 0})], "bad-token", True, 1008),
        ("bad settings", [json.dumps({"type": "hello", "version": 2, "physics": 1, "action": "create",
                                      "settings": dict(SETTINGS, target=15)})], "malformed", True, 1008),
        ("rate", [hello_create()] + ['{"type":"ping"}'] * 30, "rate", True, 1008),
        ("leave before hello", ['{"type":"leave","seq":1}'], "hello-first", True, 1008),
        ("leave without a number", [hello_create(), '{"type":"leave"}'], "malformed", True, 1008),
        ("leave out of sequence", [hello_create(), '{"type":"leave","seq":4}'], "bad-seq", False, None),
    ]
    for name, frames, code, fatal, close in table:
        replies, closed = await exchange(url, frames)
        err = last_error(replies)
        f.check(err is not None and err["code"] == code and err["fatal"] == fatal,
                "%s: refused with %s (got %r)" % (name, code, err))
        if close is not None:
            f.check(closed == close, "%s: closed with %d (got %r)" % (name, close, closed))

    # Out of turn, a third device, foreign tokens.
    room = "/play/" + room_name()
    other = "/play/" + room_name()
    async with websockets.connect(url + room) as blue, websockets.connect(url + other) as elsewhere:
        await blue.send(hello_create())
        w = json.loads(await blue.recv())
        await elsewhere.send(hello_create())
        foreign = json.loads(await elsewhere.recv())["token"]
        async with websockets.connect(url + room) as red:
            await red.send(hello_join())
            wr = json.loads(await red.recv())
            f.check(wr["seat"] == "red", "the second device takes Red")
            await red.send(json.dumps(dict(launch, puck=7)))
            r = json.loads(await red.recv())
            f.check(r.get("code") == "not-your-turn", "Red throwing on Blue's turn: %r" % r)
            f.check(r.get("seq") == launch["seq"] and r.get("fatal") is False,
                    "the refusal names the message and leaves the socket open: %r" % r)
            # A full room answers as a missing one does: a guess learns nothing.
            full, _ = await exchange(url, [hello_join()], path=room)
            missing, _ = await exchange(url, [hello_join()])
            f.check(last_error(full) == last_error(missing) and last_error(full)["code"] == "no-such-room",
                    "a third device is refused as a guess is: %r %r" % (full, missing))
            for token, what in ((foreign, "a token of another room"), ("f" * 32, "a made-up token"),
                                ("short", "a token that is no token")):
                replies, closed = await exchange(url, [json.dumps({"type": "hello", "version": 2, "physics": 1, "action": "resume",
                                                                   "token": token, "seen": 0})], path=room)
                err = last_error(replies)
                f.check(err and err["code"] == "bad-token" and closed == 1008, "%s is refused: %r" % (what, err))
            # Blue's own token takes Blue back; the old socket is told.
            async with websockets.connect(url + room) as again:
                await again.send(json.dumps({"type": "hello", "version": 2, "physics": 1, "action": "resume",
                                             "token": w["token"], "seen": 0}))
                back = json.loads(await again.recv())
                f.check(back.get("type") == "welcome" and back["seat"] == "blue", "the token takes its seat back: %r" % back)
                missed = json.loads(await asyncio.wait_for(again.recv(), 5))
                f.check(missed.get("event") == "joined", "the missed events follow: %r" % missed)
                # Blue leaves: both seats hear it, both sockets close, and the
                # room stays closed to its tokens and to a join.
                await again.send(json.dumps({"type": "leave", "seq": 1}))
                for ws, who in ((again, "Blue"), (red, "Red")):
                    gone = await next_event(ws)
                    f.check(gone and gone.get("event") == "left" and gone.get("seat") == "blue",
                            "%s hears that Blue left: %r" % (who, gone))
                    await asyncio.wait_for(ws.wait_closed(), 5)
                    f.check(ws.close_code == 1000, "%s's socket closes (%r)" % (who, ws.close_code))
                for hello, what in ((json.dumps({"type": "hello", "version": 2, "physics": 1, "action": "resume",
                                                 "token": wr["token"], "seen": 0}), "Red's token"),
                                    (hello_join(), "a join")):
                    replies, closed = await exchange(url, [hello], path=room)
                    err = last_error(replies)
                    f.check(err and err["code"] == "left" and err["message"] == "Blue left the match"
                            and closed == 1000, "%s on the closed room is told why: %r" % (what, err))


def slow_handshakes(f, port):
    # Half a request, then nothing: cut off after the handshake timeout.
    s = socket.create_connection(("127.0.0.1", port), timeout=10)
    s.sendall(b"GET /play/abcdefghjk HTTP/1.1\r\nHost: x\r\n")
    start = time.monotonic()
    try:
        data = s.recv(100)
    except (socket.timeout, ConnectionResetError):
        data = None
    f.check(data == b"" and time.monotonic() - start < 5, "a slow request is cut off")
    s.close()


async def silent_socket(f, url):
    replies, closed = await exchange(url, [], timeout=6)
    err = last_error(replies)
    f.check(err and err["code"] == "hello-first", "a socket without hello is closed: %r" % err)


def limits(f, server_bin, tmp):
    s = Server(server_bin, os.path.join(tmp, "limits.db"),
               extra=["--per-address-limit", "3", "--room-cap", "1"]).start()
    try:
        # Idle sockets count from their accept: the fourth is told at once.
        conns = [socket.create_connection(("127.0.0.1", s.port), timeout=5) for _ in range(4)]
        reply = conns[3].recv(200)
        f.check(reply.startswith(b"HTTP/1.1 429"), "a fourth socket from one address: %r" % reply[:40])
        for c in conns:
            c.close()
        time.sleep(0.2)

        async def cap():
            r1, _ = await exchange(s.url, [hello_create()])
            r2, c2 = await exchange(s.url, [hello_create()])
            return r1, r2, c2
        r1, r2, c2 = asyncio.run(cap())
        f.check(r1 and r1[0]["type"] == "welcome", "the first room is made")
        f.check(last_error(r2) and last_error(r2)["code"] == "busy" and c2 == 1013, "the room cap: %r" % r2)
        f.check("refused (per-address)" in s.log_text(), "the per-address refusal is logged")
    finally:
        s.stop()


def proxy_header(source, command=0x21, family=0x11):
    """A PROXY protocol v2 header saying the client is `source` (IPv4)."""
    body = socket.inet_aton(source) + socket.inet_aton("127.0.0.1") + struct.pack("!HH", 40000, 80)
    return b"\r\n\r\n\x00\r\nQUIT\n" + bytes([command, family]) + struct.pack("!H", len(body)) + body


def proxied(port, data, source="127.0.0.1"):
    """Sends `data` from the address `source`; returns what came back
    before the server closed (None when nothing did within 5 s)."""
    c = socket.socket()
    c.settimeout(5)
    c.bind((source, 0))
    try:
        c.connect(("127.0.0.1", port))
        c.sendall(data)
        got = b""
        while True:
            chunk = c.recv(4096)
            if not chunk:
                return got
            got += chunk
    except socket.timeout:
        return None
    except ConnectionResetError:
        return b""
    finally:
        c.close()


def proxy_headers(f, server_bin, tmp):
    """Behind a proxy: the header only from the trusted address, strictly
    read, and the limits on the client's address it gives."""
    s = Server(server_bin, os.path.join(tmp, "proxy.db"),
               extra=["--proxy-protocol", "--trusted-proxy", "127.0.0.1", "--per-address-limit", "3",
                      "--handshake-timeout", "2"]).start()
    get = b"GET /metrics HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"
    try:
        table = [
            # (name, bytes sent, source address, answered with 200)
            ("a header from the trusted proxy", proxy_header("127.0.0.50") + get, "127.0.0.1", True),
            ("a health check (LOCAL)", proxy_header("127.0.0.50", command=0x20) + get, "127.0.0.1", True),
            ("a header from an untrusted address", proxy_header("127.0.0.50") + get, "127.0.0.2", False),
            ("no header from an untrusted address", get, "127.0.0.2", False),
            ("no header from the proxy", get, "127.0.0.1", False),
            ("a forged header after a real one",
             proxy_header("127.0.0.50") + proxy_header("127.0.0.60") + get, "127.0.0.1", False),
            ("version 1", b"PROXY TCP4 127.0.0.50 127.0.0.1 40000 80\r\n" + get, "127.0.0.1", False),
            ("wrong command", proxy_header("127.0.0.50", command=0x2f) + get, "127.0.0.1", False),
            ("UDP", proxy_header("127.0.0.50", family=0x12) + get, "127.0.0.1", False),
            ("a length past the bound", proxy_header("127.0.0.50")[:14] + b"\xff\xff" + b"x" * 600,
             "127.0.0.1", False),
            ("half a header, then silence", proxy_header("127.0.0.50")[:20], "127.0.0.1", False),
        ]
        for name, data, source, ok in table:
            start = time.monotonic()
            got = proxied(s.port, data, source)
            answered = got is not None and got.startswith(b"HTTP/1.1 200")
            f.check(answered == ok, "%s: %s (got %r)" % (name, "answered" if ok else "refused",
                                                         got[:40] if got else got))
            f.check(got is not None and time.monotonic() - start < 4.5, "%s: closed in time" % name)
        # The log line may follow the closed socket by a moment.
        f.check(wait_for(lambda: "127.0.0.2 refused (untrusted-proxy)" in s.log_text(), 10),
                "the untrusted address is logged")
        f.check(wait_for(lambda: "refused (proxy-header)" in s.log_text(), 10), "a bad header is logged")

        # The client's address holds the limit: three idle sockets of
        # 127.0.0.50's through the proxy, the fourth refused, another's taken.
        held = []
        for _ in range(3):
            c = socket.create_connection(("127.0.0.1", s.port), timeout=5)
            c.sendall(proxy_header("127.0.0.50"))
            held.append(c)
        wait_for_log = time.monotonic() + 5
        over = proxied(s.port, proxy_header("127.0.0.50") + get)
        other = proxied(s.port, proxy_header("127.0.0.51") + get)
        f.check(over is not None and over.startswith(b"HTTP/1.1 429"), "a fourth socket of the client's: %r"
                % (over[:40] if over else over))
        f.check(other is not None and other.startswith(b"HTTP/1.1 200"), "another client goes on: %r"
                % (other[:40] if other else other))
        while "127.0.0.50 refused (per-address)" not in s.log_text() and time.monotonic() < wait_for_log:
            time.sleep(0.05)
        f.check("127.0.0.50 refused (per-address)" in s.log_text(), "the client's address is in the log")
        for c in held:
            c.close()
        f.check(s.alive(), "the server behind a proxy is still up")
    finally:
        s.stop()


def idle_sockets(f, server_bin, tmp):
    """Idle sockets from one address hold no more than the per-address
    limit, and a server out of descriptors rests rather than spins."""
    cases = [
        # (name, open files, per-address limit, addresses holding idle sockets, sockets from each)
        ("300 idle sockets from one address", 256, 64, ["127.0.0.2"], 300),
        ("every descriptor taken", 128, 30, ["127.0.0.%d" % i for i in range(2, 8)], 30),
    ]
    with open(server_bin, "rb") as b:
        sanitized = b"__asan_init" in b.read()
    for name, files, limit, holders, each in cases:
        if sanitized and files < len(holders) * each:
            # The sanitizers' own checks open pipes, and find none to open.
            f.skip("%s: under the sanitizers" % name)
            continue
        s = Server(server_bin, os.path.join(tmp, "idle%d.db" % files), files=files,
                   extra=["--per-address-limit", str(limit)]).start()
        held = []
        try:
            for a in holders:
                for _ in range(each):
                    c = socket.socket()
                    c.settimeout(5)
                    c.bind((a, 0))
                    c.connect(("127.0.0.1", s.port))
                    held.append(c)
            time.sleep(0.5)
            with open("/proc/%d/stat" % s.proc.pid) as st:
                before = sum(int(x) for x in st.read().split(")")[1].split()[11:13])
            time.sleep(1.0)
            with open("/proc/%d/stat" % s.proc.pid) as st:
                after = sum(int(x) for x in st.read().split(")")[1].split()[11:13])
            ticks = os.sysconf("SC_CLK_TCK")
            f.check((after - before) / ticks < 0.3, "%s: the server rests (%.2f s of CPU in 1 s)"
                    % (name, (after - before) / ticks))
            lines = [ln for ln in s.log_text().splitlines() if "accept:" in ln]
            f.check(len(lines) <= 4, "%s: a log line a second at most: %d" % (name, len(lines)))
            if len(holders) > 1:
                for c in held:
                    c.close()
                held = []
            w, _ = asyncio.run(seat_pings(s.url, room_name(), hello_create(), 0, "127.0.0.9"))
            f.check(w.get("type") == "welcome", "%s: another address makes a room: %r" % (name, w))
        except OSError as e:
            f.check(False, "%s: %r" % (name, e))
        finally:
            for c in held:
                c.close()
            s.stop()


def shares(f, server_bin, tmp):
    """What one address may take: messages over fresh sockets, rooms,
    guesses; every other address goes on."""
    s = Server(server_bin, os.path.join(tmp, "shares.db"),
               extra=["--address-message-rate", "30", "--seat-message-rate", "20", "--rooms-per-minute", "3",
                      "--rooms-per-address", "2", "--failed-joins-per-minute", "3"]).start()

    async def one_seat(a):
        # One seat over fresh sockets: 3 x 12 pings, each socket under 20.
        room = room_name()
        w, _ = await seat_pings(s.url, room, hello_create(), 0, a)
        met = []
        for _ in range(3):
            met += (await seat_pings(s.url, room, hello_resume(w["token"]), 12, a))[1]
        return met

    async def four_seats(a):
        # Four seats of one address (two rooms, both seats each), 12 pings each.
        tokens = []
        for _ in range(2):
            room = room_name()
            for hello in (hello_create(), hello_join()):
                w, _ = await seat_pings(s.url, room, hello, 0, a)
                tokens.append((room, w.get("token")))
        met = []
        for room, token in tokens:
            met += (await seat_pings(s.url, room, hello_resume(token), 12, a))[1]
        return met

    async def rooms(a):
        met = []
        for _ in range(4):
            met += (await seat_pings(s.url, room_name(), hello_create(), 0, a))[1]
        return met

    async def guesses(a):
        met = []
        for _ in range(4):
            replies, _ = await exchange(s.url, [hello_join()], source=a)
            met.append(last_error(replies))
        return met

    table = [
        # (what, how, address, the refusal expected: code and words, another address meanwhile)
        ("one seat over fresh sockets", one_seat, "127.0.0.2", ("rate", "this seat"), "127.0.0.6"),
        ("four seats of one address", four_seats, "127.0.0.3", ("rate", "your address"), "127.0.0.6"),
        ("a fourth room in a minute", rooms, "127.0.0.4", ("busy", "a minute"), "127.0.0.7"),
        ("a third room held", rooms, "127.0.0.4", ("busy", "7 days"), "127.0.0.8"),
        ("a fourth guess of a room", guesses, "127.0.0.5", ("rate", "no seat"), "127.0.0.9"),
    ]
    try:
        seen = {}
        for what, how, a, (code, words), other in table:
            met = seen.get((how, a)) or asyncio.run(how(a))
            seen[(how, a)] = met
            f.check(any(e and e["code"] == code and words in e["message"] for e in met),
                    "%s is refused (%s, %r): %r" % (what, code, words, met))
            w, errors = asyncio.run(seat_pings(s.url, room_name(), hello_create(), 5, other))
            f.check(w.get("type") == "welcome" and not errors,
                    "%s: another address goes on: %r %r" % (what, w, errors))
            time.sleep(0.1)
        guessed = seen[(guesses, "127.0.0.5")]
        f.check(guessed[0]["code"] == "no-such-room", "a guess is answered as a guess: %r" % guessed[0])
    finally:
        s.stop()


async def rematch_spam(f, url, sim):
    """After a match each seat asks for a rematch once; a second ask is refused."""
    room = room_name()
    blue, _ = await seat_pings(url, room, hello_create(), 0, "127.0.0.1")
    red, _ = await seat_pings(url, room, hello_join(), 0, "127.0.0.1")
    seats = [device(sim, url, room, "resume", w["token"], "--bot", "random", "--seed", str(i))
             for i, w in enumerate((blue, red))]
    ends = [finish(p, 60) for p in seats]
    f.check(all(rc == 0 for rc, _, _ in ends), "both seats play the match out: %r" % [e[2][-300:] for e in ends])
    async with websockets.connect(url + "/play/" + room, close_timeout=1) as ws:
        await ws.send(hello_resume(blue["token"]))
        w = json.loads(await asyncio.wait_for(ws.recv(), 5))
        seq = w.get("clientSeq", 0)
        for i in range(1, 4):
            await ws.send(json.dumps({"type": "rematch", "seq": seq + i}))
        asked, refused = 0, []
        try:
            while len(refused) < 2:
                r = json.loads(await asyncio.wait_for(ws.recv(), 5))
                asked += r.get("event") == "rematch" and r.get("clientSeq", 0) > seq
                if r.get("type") == "error":
                    refused.append(r)
        except (websockets.exceptions.ConnectionClosed, asyncio.TimeoutError):
            pass
    f.check(asked == 1 and [r.get("code") for r in refused] == ["not-your-turn", "bad-seq"],
            "a second rematch from one seat is refused: %d asked, %r" % (asked, refused))


def match_events(f, server_bin, sim, tmp):
    """A match stops at its events' cap: the launch past it is refused and
    the room's events stay under it."""
    db = os.path.join(tmp, "events.db")
    s = Server(server_bin, db, extra=["--match-events", "20"]).start()
    room = room_name()
    seats = []
    try:
        for role, seed in (("create", "1"), ("join", "2")):
            seats.append(device(sim, s.url, room, role, "--bot", "random", "--seed", seed, "--pace", "0"))
            time.sleep(0.3)
        wait_for(lambda: "as long as one may" in s.log_text(), 30, 0.1)
        f.check("the match ran to 20 events" in s.log_text(), "a launch past the match's events is refused")
        c = sqlite3.connect(db)
        n = c.execute("SELECT count(*) FROM events WHERE room = ?", (room,)).fetchone()[0]
        c.close()
        f.check(0 < n <= 20, "the room holds no more events than the cap: %d" % n)
    finally:
        for p in seats:
            p.kill()
            p.wait(timeout=10)
        s.stop()


def main(server_bin, sim):
    f = Failures()
    with tempfile.TemporaryDirectory() as tmp:
        server = Server(server_bin, os.path.join(tmp, "rooms.db"),
                        extra=["--handshake-timeout", "2", "--rooms-per-minute", "1000",
                               "--failed-joins-per-minute", "1000", "--address-message-rate", "1000"]).start()
        blue = red = None
        try:
            room = room_name()
            blue = device(sim, server.url, room, "create", "--points", "11", "--bot", "random", "--seed", "1")
            time.sleep(0.3)
            red = device(sim, server.url, room, "join", "--bot", "random", "--seed", "2")
            asyncio.run(cases(f, server.url))
            slow_handshakes(f, server.port)
            asyncio.run(silent_socket(f, server.url))
            limits(f, server_bin, tmp)
            proxy_headers(f, server_bin, tmp)
            idle_sockets(f, server_bin, tmp)
            shares(f, server_bin, tmp)
            asyncio.run(rematch_spam(f, server.url, sim))
            match_events(f, server_bin, sim, tmp)
            f.check(server.alive(), "the server is still up")
            rb, _, berr = finish(blue, 60)
            rr, _, rerr = finish(red, 60)
            f.check(rb == 0 and rr == 0, "the honest match beside finishes: %r %r %s %s" % (rb, rr, berr, rerr))
            log = server.log_text()
            f.check("\x1b" not in log, "no control character reaches the log")
            f.check(server.stop() == 0, "SIGTERM stops the server cleanly")
        finally:
            for p in (blue, red):
                if p and p.poll() is None:
                    p.kill()
                    p.wait(timeout=10)
            server.kill()
    f.exit()


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
