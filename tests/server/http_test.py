#!/usr/bin/env python3
"""The server's HTTP side: the page's files as scripts/serve-web.py serves
them (types, encodings, ETags and If-None-Match, nothing outside the folder,
no hidden files even through links), /metrics, and the shared replays API."""

import asyncio
import http.client
import json
import os
import re
import signal
import socket
import ssl
import subprocess
import sys
import tempfile

import websockets

from serverlib import Failures, Server, finish


UPGRADE = {"Connection": "Upgrade", "Upgrade": "websocket", "Sec-WebSocket-Version": "13",
           "Sec-WebSocket-Key": "dGhlIHNhbXBsZSBub25jZQ=="}


def get(port, path, headers=None, method="GET", body=None, source=None):
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=10,
                                   source_address=(source, 0) if source else None)
    c.request(method, path, body=body, headers=headers or {})
    r = c.getresponse()
    data = r.read()
    c.close()
    return r.status, dict((k.lower(), v) for k, v in r.getheaders()), data


def make_page(root, outside):
    os.makedirs(os.path.join(root, "sub"))
    os.makedirs(os.path.join(root, ".git"))
    with open(os.path.join(root, "index.html"), "w") as f:
        f.write("<p>page</p>")
    with open(os.path.join(root, "app.js"), "w") as f:
        f.write("let x = 1;")
    with open(os.path.join(root, "app.js.br"), "wb") as f:
        f.write(b"BROTLI")
    with open(os.path.join(root, "app.js.gz"), "wb") as f:
        f.write(b"GZIP")
    with open(os.path.join(root, ".git", "config"), "w") as f:
        f.write("secret")
    with open(os.path.join(root, ".hidden"), "w") as f:
        f.write("secret")
    with open(outside, "w") as f:
        f.write("outside")
    os.symlink(outside, os.path.join(root, "escape.txt"))
    os.symlink(os.path.join(root, ".git", "config"), os.path.join(root, "sub", "visible.txt"))
    os.symlink(os.path.join(root, "index.html"), os.path.join(root, "sub", "link.html"))


def main(server_bin, sim):
    f = Failures()
    with tempfile.TemporaryDirectory() as tmp:
        root = os.path.join(tmp, "web")
        make_page(root, os.path.join(tmp, "outside.txt"))
        s = Server(server_bin, os.path.join(tmp, "rooms.db"), extra=["--web", root]).start()
        try:
            p = s.port
            st, h, body = get(p, "/")
            f.check(st == 200 and body == b"<p>page</p>" and h["content-type"].startswith("text/html"), "index")
            f.check(h.get("cache-control") == "no-cache" and h.get("x-content-type-options") == "nosniff",
                    "cache and sniffing headers")
            st, h, body = get(p, "/app.js", {"Accept-Encoding": "gzip, br"})
            f.check(st == 200 and body == b"BROTLI" and h.get("content-encoding") == "br", "br preferred")
            f.check(h["content-type"].startswith("text/javascript") and h.get("vary") == "Accept-Encoding",
                    "the copy keeps the file's type, with Vary")
            st, h, body = get(p, "/app.js", {"Accept-Encoding": "gzip, br;q=0"})
            f.check(body == b"GZIP" and h.get("content-encoding") == "gzip", "q=0 refuses br")
            st, h, body = get(p, "/app.js")
            f.check(body == b"let x = 1;" and "content-encoding" not in h, "no encoding unasked")
            tag = h["etag"]
            for inm, want in ((tag, 304), ("W/" + tag, 304), ("*", 304), ('"nope", ' + tag, 304),
                              ('"nope"', 200)):
                st, _, _ = get(p, "/app.js", {"If-None-Match": inm})
                f.check(st == want, "If-None-Match %s gives %d (got %d)" % (inm, want, st))
            st, h, body = get(p, "/app.js", method="HEAD")
            f.check(st == 200 and body == b"" and h.get("content-length") == "10", "HEAD: %r" % h)
            for bad in ("/../outside.txt", "/%2e%2e/outside.txt", "/escape.txt", "/.git/config", "/.hidden",
                        "/sub/visible.txt", "/sub/%2egit", "/app.js%00", "/sub\\..\\index.html", "/missing"):
                st, _, body = get(p, bad)
                f.check(st == 404 and b"secret" not in body and b"outside" not in body, "%s is not served" % bad)
            st, _, body = get(p, "/sub/link.html")
            f.check(st == 200 and body == b"<p>page</p>", "a link inside the folder is served")
            st, _, _ = get(p, "/", method="DELETE")
            f.check(st == 405, "other methods are refused")

            st, h, body = get(p, "/metrics")
            text = body.decode()
            f.check(st == 200 and "pucklane_rooms_open" in text and "pucklane_relay_latency_seconds_bucket" in text,
                    "/metrics")

            # Only a room's path upgrades; the rest answer as files do, before any upgrade.
            for path, plain, upgraded in (("/nothing", 404, 404), ("/play/short", 404, 404),
                                          ("/play/ABCDEFGHJK", 404, 404), ("/play/abcdefghjk/x", 404, 404),
                                          ("/play/abcdefghjk?x", 404, 404), ("/api/nothing", 404, 404),
                                          ("/play/abcdefghjk", 426, 101)):
                got = (get(p, path)[0], get(p, path, UPGRADE)[0])
                f.check(got == (plain, upgraded), "%s: %d, upgraded %d (got %r)" % (path, plain, upgraded, got))

            # Shared replays.
            with open(os.path.join(os.path.dirname(__file__), "replay_fixture.json"), "rb") as fx:
                good = fx.read()
            log = json.loads(good)["log"]
            # The same log with its last throw's last bytes (the totals) changed.
            tampered = json.dumps({"version": 1, "log": log[:-8] + "AAAAAAAA"}).encode()
            for bad, want in ((b"{", 400), (b'{"version":1}', 400), (b'{"version":1,"log":"!!"}', 400),
                              (tampered, 400), (b"x" * (70 * 1024), 413)):
                st, _, body = get(p, "/api/replays", method="POST", body=bad,
                                  headers={"Content-Type": "application/json"})
                f.check(st == want, "a bad replay is refused with %d (got %d %r)" % (want, st, body[:80]))
            # What is kept is the log written anew: nothing else the body carried.
            padded = json.dumps(dict(json.loads(good), pad="x" * 30000)).encode()
            for what, posted in (("as shared", good), ("padded", padded)):
                st, _, body = get(p, "/api/replays", method="POST", body=posted,
                                  headers={"Content-Type": "application/json"})
                f.check(st == 201, "a finished match's log is stored (%s): %d %r" % (what, st, body[:200]))
                if st == 201:
                    rid = json.loads(body)["id"]
                    st, _, back = get(p, "/api/replays/" + rid)
                    f.check(st == 200 and back == good, "the replay comes back as its log (%s): %d bytes"
                            % (what, len(back)))
            st, _, _ = get(p, "/api/replays/abcdefghjk")
            f.check(st == 404, "an unknown replay")
            f.check(s.stop() == 0, "SIGTERM stops the server cleanly")
        finally:
            s.kill()
        # Replays are held no more than rooms are, and one address fills no
        # more than its share a day.
        s = Server(server_bin, os.path.join(tmp, "capped.db"), extra=["--room-cap", "3", "--replays-per-day", "2"]).start()
        try:
            answers = [get(s.port, "/api/replays", method="POST", body=good, source=a)[0]
                       for a in ("127.0.0.2", "127.0.0.2", "127.0.0.2", "127.0.0.3", "127.0.0.4")]
            f.check(answers == [201, 201, 429, 201, 503], "replays a day from one address, then the cap: %r" % answers)
        finally:
            s.kill()

        metrics(f, server_bin, tmp)

        tls(f, server_bin, tmp)
        verified_tls(f, server_bin, sim, tmp)
    f.exit()


def metrics(f, server_bin, tmp):
    """/metrics on its own listener answers while an address has its limit
    of sockets open on the main one, and serves nothing else."""
    s = Server(server_bin, os.path.join(tmp, "metrics.db"),
               extra=["--per-address-limit", "3", "--metrics-bind", "127.0.0.1:0"]).start()
    held = []
    try:
        f.check(s.metrics_port is not None, "the metrics listener is announced")
        for _ in range(3):
            held.append(socket.create_connection(("127.0.0.1", s.port), timeout=5))
        over = socket.create_connection(("127.0.0.1", s.port), timeout=5)
        f.check(over.recv(100).startswith(b"HTTP/1.1 429"), "the main listener is at the limit")
        over.close()
        for path, want in (("/metrics", 200), ("/", 404), ("/api/replays/abcdefghjk", 404)):
            st, _, body = get(s.metrics_port, path)
            f.check(st == want, "the metrics listener: %s gives %d (got %d)" % (path, want, st))
        st, _, body = get(s.metrics_port, "/metrics")
        f.check(b'pucklane_refusals_total{reason="per-address"} 1' in body, "the refusal is counted")
        for c in held:
            c.close()
        held = []

        # A launch that waits 0.3 s to be read (the server stopped meanwhile)
        # is relayed 0.3 s late, and the histogram says so.
        async def late_launch():
            async with websockets.connect("ws://127.0.0.1:%d/play/abcdefghjk" % s.port, close_timeout=1) as ws:
                await ws.send(json.dumps({"type": "hello", "version": 1, "action": "create", "settings": {
                    "boardLength": 0.5, "friction": 0.5, "bounciness": 0.5, "target": 11, "bumpers": False}}))
                json.loads(await asyncio.wait_for(ws.recv(), 5))
                s.proc.send_signal(signal.SIGSTOP)
                try:
                    await ws.send(json.dumps({"type": "launch", "seq": 1, "puck": 0, "from": [0.5, 4.3],
                                              "velocity": [0.0, -3.0]}))
                    await asyncio.sleep(0.3)
                finally:
                    s.proc.send_signal(signal.SIGCONT)
                return json.loads(await asyncio.wait_for(ws.recv(), 5))
        event = asyncio.run(late_launch())
        _, _, body = get(s.metrics_port, "/metrics")
        text = body.decode()
        quick = re.search(r'pucklane_relay_latency_seconds_bucket\{le="0.25"\} (\d+)', text)
        total = re.search(r"pucklane_relay_latency_seconds_count (\d+)", text)
        f.check(event.get("event") == "launch" and quick and total and (quick.group(1), total.group(1)) == ("0", "1"),
                "the relay's wait to be read is measured: %r %s" % (event.get("event"), text[-700:]))
    finally:
        for c in held:
            c.close()
        s.kill()


def tls(f, server_bin, tmp):
    """HTTPS and wss:// with a certificate of the test's own."""
    cert, key = os.path.join(tmp, "cert.pem"), os.path.join(tmp, "key.pem")
    made = subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                           "-subj", "/CN=127.0.0.1", "-keyout", key, "-out", cert],
                          capture_output=True, timeout=60)
    if made.returncode != 0:
        f.check(False, "openssl makes a certificate: %s" % made.stderr.decode())
        return
    s = Server(server_bin, os.path.join(tmp, "tls.db"), extra=["--tls-cert", cert, "--tls-key", key])
    s.start()
    try:
        context = ssl.create_default_context(cafile=cert)
        context.check_hostname = False
        c = http.client.HTTPSConnection("127.0.0.1", s.port, timeout=10, context=context)
        c.request("GET", "/metrics")
        r = c.getresponse()
        f.check(r.status == 200 and b"pucklane_sockets" in r.read(), "/metrics over HTTPS")
        c.close()

        async def hello():
            async with websockets.connect("wss://127.0.0.1:%d/play/abcdefghjk" % s.port, ssl=context) as ws:
                await ws.send(json.dumps({"type": "hello", "version": 1, "action": "join"}))
                return json.loads(await ws.recv())
        reply = asyncio.run(hello())
        f.check(reply.get("code") == "no-such-room", "a wss:// socket speaks the protocol: %r" % reply)
        f.check(s.stop() == 0, "the TLS server stops cleanly")
    finally:
        s.kill()


def openssl(*args):
    return subprocess.run(["openssl"] + list(args), capture_output=True, timeout=60)


def signed_cert(tmp, ca, ca_key, name, alt):
    """A certificate and key for `alt` (an extension's subjectAltName),
    signed by the CA."""
    cert, key, req, ext = (os.path.join(tmp, name + s) for s in (".pem", ".key", ".csr", ".ext"))
    with open(ext, "w") as e:
        e.write("subjectAltName=%s\n" % alt)
    made = openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=" + name, "-keyout", key, "-out", req)
    if made.returncode == 0:
        made = openssl("x509", "-req", "-in", req, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial", "-days", "1",
                       "-extfile", ext, "-out", cert)
    return (cert, key) if made.returncode == 0 else None


def verified_tls(f, server_bin, sim, tmp):
    """The native wss:// client trusts a server whose certificate is signed
    by a trusted CA for the address it dialled, and no other unless told
    --insecure."""
    ca, ca_key = os.path.join(tmp, "ca.pem"), os.path.join(tmp, "ca.key")
    made = openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=test CA",
                   "-keyout", ca_key, "-out", ca)
    right = signed_cert(tmp, ca, ca_key, "right", "IP:127.0.0.1") if made.returncode == 0 else None
    wrong = signed_cert(tmp, ca, ca_key, "wrong", "DNS:elsewhere.invalid") if made.returncode == 0 else None
    if not (right and wrong):
        f.check(False, "openssl makes the CA and its certificates")
        return
    env = dict(os.environ, SSL_CERT_FILE=ca, SSL_CERT_DIR=os.path.join(tmp, "no-such-folder"))
    table = [
        # (name, certificate, --insecure, the match is played)
        ("the dialled address's certificate", right, False, True),
        ("another name's certificate", wrong, False, False),
        ("another name's, told --insecure", wrong, True, True),
    ]
    for name, (cert, key), insecure, played in table:
        s = Server(server_bin, os.path.join(tmp, "verified-%s.db" % cert[-9:-4]),
                   extra=["--tls-cert", cert, "--tls-key", key]).start()
        try:
            run = subprocess.Popen([sim, "--online", "wss://127.0.0.1:%d" % s.port, "--rooms", "1", "--bot",
                                    "random", "--points", "11",
                                    # A refused one tries again until its deadline.
                                    "--deadline", "60" if played else "5"]
                                   + (["--insecure"] if insecure else []),
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
            rc, out, err = finish(run, 90)
            # Refused, the device never reaches the server to make its room.
            reached = "created room" in s.log_text()
            ok = rc == 0 and b"1 finished, 0 errors" in out if played else rc != 0 and not reached
            f.check(ok, "%s: %s (%r %s %s)" % (name, "played" if played else "refused", rc,
                                              out.decode()[-300:], err.decode()[-300:]))
        finally:
            s.kill()


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
