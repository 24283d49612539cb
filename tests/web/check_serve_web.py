#!/usr/bin/env python3
"""scripts/serve-web.py against hostile clients and bad command lines, on a
small folder of its own (no browser build needed): control characters never
reach its log raw, silent connections are closed, a burst of connections is
queued, a link to a hidden file is not followed, If-None-Match is read as
HTTP says, and bad ports and TLS files are told without a traceback.

    check_serve_web.py
"""

import os
import re
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SERVE = os.path.join(HERE, "..", "..", "scripts", "serve-web.py")
DEADLINE = 10.0
results = []
skipped = []  # checks this machine cannot run
SKIPPED = 77  # the exit status ctest reads as a skip (SKIP_RETURN_CODE)


def check(name, ok, detail=""):
    results.append((name, bool(ok), detail))


class Server:
    """serve-web.py on 127.0.0.1 and a free port; its log in a file."""

    def __init__(self, folder, work, *extra):
        self.log_path = os.path.join(work, "server-%d.log" % len(os.listdir(work)))
        self.log = open(self.log_path, "wb")
        self.proc = subprocess.Popen([sys.executable, "-u", SERVE, "--bind", "127.0.0.1",
                                      "--port", "0", *extra, folder],
                                     stdout=subprocess.PIPE, stderr=self.log, text=True)
        line = self.proc.stdout.readline()
        m = re.search(r":(\d+)/$", line.strip())
        if not m:
            self.stop()
            raise RuntimeError("serve-web.py did not start: %r" % line)
        self.port = int(m.group(1))

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.log.close()

    def log_text(self):
        with open(self.log_path, "rb") as f:
            return f.read()

    def connect(self):
        return socket.create_connection(("127.0.0.1", self.port), timeout=DEADLINE)

    def request(self, path="/", headers=(), tls=False):
        """(status, headers as a dict) of a GET on a connection of its own."""
        s = self.connect()
        if tls:
            ctx = ssl.create_default_context()
            ctx.check_hostname = False
            ctx.verify_mode = ssl.CERT_NONE
            s = ctx.wrap_socket(s)
        with s:
            lines = ["GET %s HTTP/1.1" % path, "Host: 127.0.0.1", "Connection: close", *headers]
            s.sendall(("\r\n".join(lines) + "\r\n\r\n").encode("latin-1"))
            data = b""
            while b"\r\n\r\n" not in data:
                chunk = s.recv(4096)
                if not chunk:
                    break
                data += chunk
        head = data.split(b"\r\n\r\n")[0].decode("latin-1").split("\r\n")
        fields = dict(l.split(": ", 1) for l in head[1:] if ": " in l)
        return int(head[0].split()[1]), fields


def closed_within(sock, seconds):
    """Whether the server closes a connection that sends nothing in time."""
    sock.settimeout(seconds)
    try:
        return sock.recv(1) == b""
    except socket.timeout:
        return False
    except OSError:
        return True


def check_hostile_clients(folder, work, cert, key):
    srv = Server(folder, work, "--idle-timeout", "1")
    try:
        # Terminal escapes and other control characters in the request line.
        with srv.connect() as s:
            s.sendall(b"GET /\x1b]0;owned\x07\x1b[2J\x9b HTTP/1.0\r\n\r\n")
            s.recv(4096)
        end = time.monotonic() + DEADLINE
        while b"owned" not in srv.log_text() and time.monotonic() < end:
            time.sleep(0.05)
        log = srv.log_text()
        check("the request line is logged", b"owned" in log, repr(log[-300:]))
        check("with no control character raw",
              not re.search(rb"[\x00-\x09\x0b-\x1f\x7f]|\xc2[\x80-\x9f]", log), repr(log[-300:]))

        # Silent connections are closed; while they last, others are served.
        idle = [srv.connect() for _ in range(40)]
        status, _ = srv.request("/")
        check("40 silent connections hold up no one", status == 200, str(status))
        check("a silent connection is closed after the idle timeout",
              all(closed_within(s, 6) for s in idle[:3]))
        for s in idle:
            s.close()

        # A burst of connections is queued, not refused or made to retry.
        if shutil.which("ss"):
            out = subprocess.run(["ss", "-ltnH", "sport = :%d" % srv.port], capture_output=True,
                                 text=True, timeout=DEADLINE).stdout
            with open("/proc/sys/net/core/somaxconn") as f:
                cap = int(f.read())  # the system's own limit on any queue
            fields = out.split()
            check("the listen queue holds 128",
                  len(fields) > 2 and fields[2] == str(min(128, cap)), out.strip())
        else:
            skipped.append("the listen queue's length: no ss(8) here")

        # What links lead to: nothing hidden, nothing outside.
        for path in ("/visible.txt", "/sub/up.txt", "/.hidden", "/sub/../.hidden"):
            status, _ = srv.request(path)
            check("%s is not served" % path, status == 404, str(status))

        # If-None-Match: "*", a list, weak tags.
        status, fields = srv.request("/")
        tag = fields.get("ETag", "")
        for header, want in (('%s' % tag, 304), ('W/%s' % tag, 304), ("*", 304),
                             ('"other", W/%s' % tag, 304), ('"other"', 200), ('W/"other"', 200),
                             (tag[1:-1], 200), ("", 200)):
            status, _ = srv.request("/", ["If-None-Match: " + header])
            check("If-None-Match: %s gets %d" % (header or "(empty)", want), status == want,
                  str(status))
    finally:
        srv.stop()

    # Over TLS, a client that never finishes its handshake holds up no one.
    srv = Server(folder, work, "--idle-timeout", "1", "--tls-cert", cert, "--tls-key", key)
    try:
        with srv.connect() as stalled:
            status, _ = srv.request("/", tls=True)
            check("a stalled TLS handshake holds up no one", status == 200, str(status))
            check("and is dropped after the idle timeout", closed_within(stalled, 6))
        check("with no traceback", b"Traceback" not in srv.log_text(), repr(srv.log_text()[-300:]))
    finally:
        srv.stop()


def check_command_lines(folder, work, cert, key):
    busy = socket.socket()
    busy.bind(("127.0.0.1", 0))
    busy.listen(1)
    garbage = os.path.join(work, "garbage.pem")
    with open(garbage, "w") as f:
        f.write("not a certificate\n")
    missing = os.path.join(work, "missing.pem")
    try:
        for args, code, said in (
                (["--port", "70000"], 2, "not a port number"),
                (["--port", "-1"], 2, "not a port number"),
                (["--port", "http"], 2, "not a port number"),
                (["--idle-timeout", "0"], 2, "not a number of seconds"),
                (["--port", str(busy.getsockname()[1])], 1, "the port is in use"),
                (["--bind", "256.0.0.1"], 1, "cannot listen on 256.0.0.1"),
                (["--tls-cert", missing, "--tls-key", key], 2, "--tls-cert %s: no such file" % missing),
                (["--tls-cert", cert, "--tls-key", missing], 2, "--tls-key %s: no such file" % missing),
                (["--tls-cert", cert], 2, "go together"),
                (["--tls-cert", garbage, "--tls-key", key], 1, "cannot serve HTTPS")):
            args = (["--bind", "127.0.0.1"] if "--bind" not in args else []) + args
            p = subprocess.run([sys.executable, SERVE, *args, folder], capture_output=True,
                               text=True, timeout=DEADLINE)
            check("%s: exit %d, says %r" % (" ".join(args), code, said),
                  p.returncode == code and said in p.stderr and "Traceback" not in p.stderr,
                  "exit %s: %s" % (p.returncode, p.stderr.strip()[-300:]))
    finally:
        busy.close()


def main():
    work = tempfile.mkdtemp(prefix="pucklane-serve-")
    try:
        folder = os.path.join(work, "site")
        os.makedirs(os.path.join(folder, "sub"))
        with open(os.path.join(folder, "index.html"), "w") as f:
            f.write("<p>page</p>")
        with open(os.path.join(folder, ".hidden"), "w") as f:
            f.write("hidden")
        os.symlink(".hidden", os.path.join(folder, "visible.txt"))
        os.symlink("../.hidden", os.path.join(folder, "sub", "up.txt"))
        cert, key = os.path.join(work, "cert.pem"), os.path.join(work, "key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj",
                        "/CN=localhost", "-days", "1", "-keyout", key, "-out", cert],
                       check=True, capture_output=True, timeout=60)
        check_hostile_clients(folder, work, cert, key)
        check_command_lines(folder, work, cert, key)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    failed = 0
    for name, ok, detail in results:
        print(("ok   " if ok else "FAIL ") + name + ("" if ok or not detail else " (%s)" % detail))
        failed += not ok
    for name in skipped:
        print("skip " + name)
    print("%d passed, %d failed, %d skipped" % (len(results) - failed, failed, len(skipped)))
    if failed:
        return 1
    return SKIPPED if skipped else 0


if __name__ == "__main__":
    sys.exit(main())
