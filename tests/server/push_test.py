#!/usr/bin/env python3
"""Web Push end to end, on 127.0.0.1: a mock push service (TLS with a
certificate made here, which the server is told to trust) decrypts each
push with the subscription's private key and checks its VAPID token.

- a seat whose turn starts while it has no socket gets "Your turn against
  ...", its totals first; none comes while the seat is connected;
- a push service's 410 removes the subscription;
- hostile endpoints (loopback without the test flag, private addresses, an
  answer that never comes, one that never ends) are refused or cut off,
  counted, and the room goes on;
- the /push/ API takes only what it documents."""

import asyncio
import base64
import datetime
import ipaddress
import json
import os
import socket
import sqlite3
import ssl
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request

from cryptography import x509
from cryptography.hazmat.primitives import hashes, hmac, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.x509.oid import NameOID

from client_test import SETTINGS, Seat, open_seat
from serverlib import Failures, Listener, Server, room_name, wait_for

CONTACT = "mailto:ops@example.org"
STEP = 2  # the server's --push-timeout


def b64url(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


def unb64url(text):
    return base64.urlsafe_b64decode(text + "=" * (-len(text) % 4))


def make_certificates(folder):
    """A CA and a certificate it signed for 127.0.0.1; returns the paths
    of the CA's certificate, the leaf's and its key."""
    now = datetime.datetime.now(datetime.timezone.utc)

    def cert(subject, issuer, key, signer, extensions):
        b = (x509.CertificateBuilder().subject_name(subject).issuer_name(issuer)
             .public_key(key.public_key()).serial_number(x509.random_serial_number())
             .not_valid_before(now - datetime.timedelta(hours=1))
             .not_valid_after(now + datetime.timedelta(days=2)))
        for ext, critical in extensions:
            b = b.add_extension(ext, critical=critical)
        return b.sign(signer, hashes.SHA256())

    ca_key = ec.generate_private_key(ec.SECP256R1())
    ca_name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "pucklane test CA")])
    ca = cert(ca_name, ca_name, ca_key, ca_key, [(x509.BasicConstraints(ca=True, path_length=0), True)])
    leaf_key = ec.generate_private_key(ec.SECP256R1())
    leaf = cert(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "localhost")]), ca_name, leaf_key, ca_key,
                [(x509.SubjectAlternativeName([x509.DNSName("localhost"),
                                               x509.IPAddress(ipaddress.ip_address("127.0.0.1"))]), False),
                 (x509.BasicConstraints(ca=False, path_length=None), True)])
    paths = [os.path.join(folder, n) for n in ("ca.pem", "push.pem", "push.key")]
    for path, data in zip(paths, (ca.public_bytes(serialization.Encoding.PEM),
                                  leaf.public_bytes(serialization.Encoding.PEM),
                                  leaf_key.private_bytes(serialization.Encoding.PEM,
                                                         serialization.PrivateFormat.PKCS8,
                                                         serialization.NoEncryption()))):
        with open(path, "wb") as out:
            out.write(data)
    return paths


class Subscriber:
    """A browser's side of one subscription: its key pair and auth secret."""

    def __init__(self, endpoint):
        self.key = ec.generate_private_key(ec.SECP256R1())
        self.auth = os.urandom(16)
        self.endpoint = endpoint

    def public(self):
        return self.key.public_key().public_bytes(serialization.Encoding.X962,
                                                  serialization.PublicFormat.UncompressedPoint)

    def json(self):
        return {"endpoint": self.endpoint, "keys": {"p256dh": b64url(self.public()), "auth": b64url(self.auth)}}

    def decrypt(self, body):
        """RFC 8291 and RFC 8188, as the browser reads a push."""
        salt, rs, idlen = body[:16], int.from_bytes(body[16:20], "big"), body[20]
        sender, record = body[21:21 + idlen], body[21 + idlen:]
        assert rs == 4096 and idlen == 65 and len(record) <= rs
        shared = self.key.exchange(ec.ECDH(), ec.EllipticCurvePublicKey.from_encoded_point(ec.SECP256R1(), sender))

        def mac(key, data):
            h = hmac.HMAC(key, hashes.SHA256())
            h.update(data)
            return h.finalize()

        ikm = mac(mac(self.auth, shared), b"WebPush: info\x00" + self.public() + sender + b"\x01")
        prk = mac(salt, ikm)
        cek = mac(prk, b"Content-Encoding: aes128gcm\x00\x01")[:16]
        nonce = mac(prk, b"Content-Encoding: nonce\x00\x01")[:12]
        plain = AESGCM(cek).decrypt(nonce, record, None).rstrip(b"\x00")
        assert plain.endswith(b"\x02"), "one record, the last"
        return json.loads(plain[:-1])


def vapid_problem(authorization, audience):
    """Why the Authorization header is not a valid VAPID one; None when it is."""
    if not authorization.startswith("vapid t=") or ", k=" not in authorization:
        return "not vapid: %r" % authorization
    token, key = authorization[len("vapid t="):].split(", k=", 1)
    head, claims, signature = token.split(".")
    public = ec.EllipticCurvePublicKey.from_encoded_point(ec.SECP256R1(), unb64url(key))
    sig = unb64url(signature)
    from cryptography.hazmat.primitives.asymmetric.utils import encode_dss_signature
    try:
        public.verify(encode_dss_signature(int.from_bytes(sig[:32], "big"), int.from_bytes(sig[32:], "big")),
                      (head + "." + claims).encode(), ec.ECDSA(hashes.SHA256()))
    except Exception as e:  # noqa: BLE001 - any failure is the answer
        return "signature: %r" % e
    c = json.loads(unb64url(claims))
    if json.loads(unb64url(head)).get("alg") != "ES256":
        return "alg"
    if c.get("aud") != audience or c.get("sub") != CONTACT:
        return "claims %r" % c
    if not time.time() < c["exp"] <= time.time() + 24 * 3600:
        return "exp %r" % c["exp"]
    return None


class MockPushService(Listener):
    """HTTPS on 127.0.0.1 on threads of its own. What the path's first part
    says is done: ok answers 201, gone 410, slow never answers (until the
    client goes), endless sends a body without end. Stops by itself after
    `lifetime` seconds at the latest."""

    def __init__(self, cert, key, lifetime=150):
        self.requests = []  # (path, headers, body)
        self.cut = []  # paths whose client went before the answer ended
        self._tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self._tls.load_cert_chain(cert, key)
        super().__init__(lifetime)

    def url(self, mode, name):
        return "https://127.0.0.1:%d/%s/%s" % (self.port, mode, name)

    def _serve(self, raw):
        raw.settimeout(5)
        try:
            conn = self._tls.wrap_socket(raw, server_side=True)
        except (OSError, ssl.SSLError):
            raw.close()
            return
        path = "?"
        try:
            data = b""
            while b"\r\n\r\n" not in data and len(data) < 16384:
                chunk = conn.recv(4096)
                if not chunk:
                    return
                data += chunk
            head, body = data.split(b"\r\n\r\n", 1)
            lines = head.decode("latin-1").split("\r\n")
            path = lines[0].split(" ")[1]
            headers = {k.strip().lower(): v.strip() for k, v in (l.split(":", 1) for l in lines[1:])}
            length = int(headers.get("content-length", "0"))
            while len(body) < length and len(body) < 8192:
                chunk = conn.recv(4096)
                if not chunk:
                    break
                body += chunk
            with self._lock:
                self.requests.append((path, headers, body))
            mode = path.split("/")[1]
            if mode == "ok":
                conn.sendall(b"HTTP/1.1 201 Created\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
            elif mode == "gone":
                conn.sendall(b"HTTP/1.1 410 Gone\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
            elif mode == "slow":
                conn.settimeout(0.2)
                while self._running():
                    try:
                        if not conn.recv(1):
                            break
                    except socket.timeout:
                        continue
                with self._lock:
                    self.cut.append(path)
            elif mode == "endless":
                conn.sendall(b"HTTP/1.1 201 Created\r\nContent-Length: 1000000000\r\n\r\n")
                while self._running():
                    conn.sendall(b"x" * 4096)
        except (OSError, ssl.SSLError, ValueError, IndexError):
            with self._lock:
                self.cut.append(path)
        finally:
            conn.close()

    def to(self, mode, name):
        with self._lock:
            return [r for r in self.requests if r[0] == "/%s/%s" % (mode, name)]


def http(server, method, path, body=None):
    """(status, parsed JSON or None) of a request to the server."""
    data = None if body is None else (body if isinstance(body, bytes) else json.dumps(body).encode())
    req = urllib.request.Request("http://127.0.0.1:%d%s" % (server.port, path), data=data, method=method,
                                 headers={"Content-Type": "application/json"})
    try:
        with urllib.request.urlopen(req, timeout=10) as r:
            status, text = r.status, r.read()
    except urllib.error.HTTPError as e:
        status, text = e.code, e.read()
    return status, (json.loads(text) if text else None)


def metric(server, name):
    text = urllib.request.urlopen("http://127.0.0.1:%d/metrics" % server.port, timeout=10).read().decode()
    for line in text.splitlines():
        if line.startswith(name + " "):
            return int(line.split()[1])
    return 0


def subscriptions(db, room):
    c = sqlite3.connect(db)
    n = c.execute("SELECT count(*) FROM push_subscriptions WHERE room = ?", (room,)).fetchone()[0]
    c.close()
    return n


async def throw(seat):
    """The seat to throw throws: a launch, then its rest: Blue's first puck
    on the far end, every other off the board (a round short of a match).
    Waits for both events."""
    st = seat.state
    puck = st["puck"]
    await seat.send({"type": "launch", "puck": puck, "from": [0.5, 4.3], "velocity": [0.0, -3.0]})
    await seat.until(lambda: seat.state["phase"] == "rest")
    pucks = [list(p) for p in seat.state["pucks"]]
    pucks[puck] = [0.5, 0.05, 1] if puck == 0 else [-1000, -1000, 2]
    await seat.send({"type": "rest", "puck": puck, "ticks": 90, "pucks": pucks})
    await seat.until(lambda: seat.state["phase"] != "rest")


async def room_with_two(server, room):
    blue = await open_seat(server.url, room, {"action": "create", "settings": SETTINGS}, "127.0.0.2")
    red = await open_seat(server.url, room, {"action": "join"}, "127.0.0.3")
    await blue.until(lambda: blue.state is not None and red.state is not None)
    return {"blue": blue, "red": red}


async def leave_socket(seat):
    await seat.ws.close()
    await seat.reader


def subscribe(f, server, room, seat, subscriber):
    status, answer = http(server, "POST", "/push/subscribe",
                          {"room": room, "token": seat.token, "subscription": subscriber.json()})
    f.check(status == 204, "subscribed: %r %r" % (status, answer))


async def turn_arrives(f, server, mock):
    """A round with both seats on: no push. Then the seat to wait drops its
    socket and the other throws: the push comes, with its totals first."""
    room = room_name()
    seats = await room_with_two(server, room)
    subs = {name: Subscriber(mock.url("ok", room + name)) for name in seats}
    for name, seat in seats.items():
        subscribe(f, server, room, seat, subs[name])
    blue, red = seats["blue"], seats["red"]
    while True:
        await blue.until(lambda: blue.last == red.last)
        if blue.state["round"] != 1:
            break
        await throw(seats[blue.state["side"]])
    st = blue.state
    thrower = st["side"]
    away = "red" if thrower == "blue" else "blue"
    await leave_socket(seats[away])
    await throw(seats[thrower])
    got = wait_for(lambda: mock.to("ok", room + away), 15)
    f.check(len(got) == 1, "one push to the seat away: %r" % got)
    totals = {"blue": st["blueTotal"], "red": st["redTotal"]}
    f.check(totals["blue"] > 0, "round 1 scored: %r" % totals)
    if got:
        path, headers, body = got[0]
        f.check(headers.get("ttl") == str(28 * 24 * 3600) and headers.get("topic") == room
                and headers.get("urgency") == "normal" and headers.get("content-encoding") == "aes128gcm",
                "the push's headers: %r" % headers)
        problem = vapid_problem(headers.get("authorization", ""), "https://127.0.0.1:%d" % mock.port)
        f.check(problem is None, "the VAPID token verifies: %s" % problem)
        try:
            message = subs[away].decrypt(body)
        except Exception as e:  # noqa: BLE001
            message = repr(e)
        expected = "Your turn against %s: %d-%d" % (thrower.capitalize(), totals[away], totals[thrower])
        f.check(message == {"room": room, "title": "Pucklane", "body": expected, "url": "/#play=" + room},
                "the push decrypts to the turn: %r, not %r" % (message, expected))
    f.check(not mock.to("ok", room + thrower), "no push to a seat with a socket")
    await leave_socket(seats[thrower])
    # The page's own key for the subscription is the one the pushes are signed with.
    status, key = http(server, "GET", "/push/key")
    f.check(status == 200 and got and got[0][1]["authorization"].endswith("k=" + key["publicKey"])
            and len(unb64url(key["publicKey"])) == 65, "/push/key gives the signing key: %r" % key)


async def push_to(server, mock_url, mode, f, db):
    """A room whose waiting seat is subscribed at `mode`; Blue throws once.
    Returns (room, seats, the subscriber)."""
    room = room_name()
    seats = await room_with_two(server, room)
    sub = Subscriber(mock_url(mode, room))
    subscribe(f, server, room, seats["red"], sub)
    await leave_socket(seats["red"])
    await throw(seats["blue"])
    return room, seats


async def gone_and_hostile(f, server, mock, db):
    room, seats = await push_to(server, mock.url, "gone", f, db)
    f.check(wait_for(lambda: subscriptions(db, room) == 0, 15), "a 410 removes the subscription")
    f.check(metric(server, 'pucklane_pushes_total{outcome="gone"}') == 1, "the 410 is counted")
    await leave_socket(seats["blue"])

    for mode, outcome in (("slow", "timeout"), ("endless", "too-big")):
        start = time.monotonic()
        room, seats = await push_to(server, mock.url, mode, f, db)
        name = 'pucklane_pushes_total{outcome="%s"}' % outcome
        f.check(wait_for(lambda: metric(server, name) == 1, 4 * STEP + 10),
                "a %s answer is cut off (%s)" % (mode, name))
        f.check(wait_for(lambda: mock.to(mode, room) and mock.cut.count("/%s/%s" % (mode, room)), 10),
                "the %s push service sees the server go" % mode)
        f.check(time.monotonic() - start < 3 * STEP + 10, "within the time limits")
        # The room goes on: Red comes back and throws.
        red = await open_seat(server.url, room, {"action": "resume", "token": seats["red"].token,
                                                        "seen": seats["blue"].last},
                              "127.0.0.3")
        red.seq = seats["red"].seq
        await red.until(lambda: red.state["side"] == "red")
        await throw(red)
        f.check(red.state["turn"] == 2, "the room goes on after a %s push service" % mode)
        for s in (seats["blue"], red):
            await leave_socket(s)


async def api(f, server, db):
    room = room_name()
    seats = await room_with_two(server, room)
    good = Subscriber("https://push.example.net/send/abc").json()
    token = seats["blue"].token
    cases = [
        ("no such seat", {"room": room, "token": "a" * len(token), "subscription": good}, 403),
        ("another room", {"room": room_name(), "token": token, "subscription": good}, 403),
        ("a key more", {"room": room, "token": token, "subscription": good, "x": 1}, 400),
        ("a key less", {"room": room, "subscription": good}, 400),
        ("http", {"room": room, "token": token, "subscription": dict(good, endpoint="http://push.example.net/a")}, 400),
        ("private address", {"room": room, "token": token,
                             "subscription": dict(good, endpoint="https://10.1.2.3/a")}, 400),
        ("link-local", {"room": room, "token": token,
                        "subscription": dict(good, endpoint="https://[fe80::1]/a")}, 400),
        ("short auth", {"room": room, "token": token,
                        "subscription": dict(good, keys=dict(good["keys"], auth=b64url(b"x" * 15)))}, 400),
        ("not a point", {"room": room, "token": token,
                         "subscription": dict(good, keys=dict(good["keys"], p256dh=b64url(b"\x04" + b"\x01" * 64)))}, 400),
        ("padded", {"room": room, "token": token,
                    "subscription": dict(good, keys=dict(good["keys"], auth=good["keys"]["auth"] + "=="))}, 400),
        ("a key more in keys", {"room": room, "token": token,
                                "subscription": dict(good, keys=dict(good["keys"], x="y"))}, 400),
        ("not JSON", b"{room", 400),
        ("too big", {"room": room, "token": token, "subscription": dict(good, endpoint="https://a.example/" + "x" * 5000)}, 400),
        ("as a browser gives it", {"room": room, "token": token, "subscription": dict(good, expirationTime=None)}, 204),
    ]
    for what, body, want in cases:
        status, answer = http(server, "POST", "/push/subscribe", body)
        f.check(status == want, "subscribe, %s: %r %r" % (what, status, answer))
    f.check(all(s.token not in server.log_text() for s in seats.values()), "no token in the log")
    f.check(subscriptions(db, room) == 1, "the one good subscription is kept")
    status, _ = http(server, "POST", "/push/unsubscribe", {"room": room, "token": token})
    f.check(status == 204 and subscriptions(db, room) == 0, "unsubscribe removes it")
    status, _ = http(server, "GET", "/push/subscribe")
    f.check(status == 405, "subscribe is a POST")
    for s in seats.values():
        await leave_socket(s)


async def loopback_refused(f, server, mock, db):
    """Without the test flag: a loopback endpoint is refused when given as
    an address, and a name that resolves to one gets nothing sent to it."""
    room = room_name()
    seats = await room_with_two(server, room)
    status, _ = http(server, "POST", "/push/subscribe",
                     {"room": room, "token": seats["red"].token,
                      "subscription": Subscriber(mock.url("ok", room)).json()})
    f.check(status == 400, "a loopback address is refused without the test flag")
    by_name = "https://localhost:%d/ok/%s" % (mock.port, room)
    subscribe(f, server, room, seats["red"], Subscriber(by_name))
    await leave_socket(seats["red"])
    await throw(seats["blue"])
    name = 'pucklane_pushes_total{outcome="refused-address"}'
    f.check(wait_for(lambda: metric(server, name) == 1, 15), "a name resolving to loopback is refused")
    f.check(not mock.to("ok", room), "nothing reached the loopback endpoint")
    await leave_socket(seats["blue"])


def run(coroutine):
    Seat.changed = None  # an event of the loop before
    asyncio.run(coroutine)


def main(server_bin, _sim):
    f = Failures()
    with tempfile.TemporaryDirectory() as tmp:
        ca, cert, key = make_certificates(tmp)
        mock = MockPushService(cert, key)
        db = os.path.join(tmp, "rooms.db")
        common = ["--push-contact", CONTACT, "--push-ca", ca, "--push-timeout", str(STEP)]
        server = Server(server_bin, db, extra=common + ["--push-test-endpoints"]).start()
        strict = None
        try:
            run(turn_arrives(f, server, mock))
            run(gone_and_hostile(f, server, mock, db))
            run(api(f, server, db))
            f.check(server.alive(), "the server is up")
            # The key pair is kept: a restart signs with the same one.
            _, before = http(server, "GET", "/push/key")
            f.check(server.stop() == 0, "the server stops cleanly")
            server.start()
            _, after = http(server, "GET", "/push/key")
            f.check(before == after, "the VAPID key survives a restart")
            server.stop()
            strict_db = os.path.join(tmp, "strict.db")
            strict = Server(server_bin, strict_db, extra=common).start()
            run(loopback_refused(f, strict, mock, strict_db))
        finally:
            server.kill()
            if strict:
                strict.kill()
            mock.stop()
    f.exit()


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
