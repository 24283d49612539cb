#!/usr/bin/env python3
"""Serves the browser build (build/web/app/ by default) to a phone or a browser.

    scripts/serve-web.py [--bind ADDRESS] [--port PORT] [--idle-timeout SECONDS]
                         [--tls-cert FILE --tls-key FILE] [FOLDER]

ADDRESS defaults to 127.0.0.1 (this machine only); 0.0.0.0 (or ::) lets the
phones of the local network in. PORT defaults to 8000; 0 picks a free one.
With a certificate and its key the page is served over HTTPS, which phones
need for installing it and for offline play from any address but localhost.

Serves the files of FOLDER and nothing outside it: no listings, no hidden
files, no links leading elsewhere. A file's .br or .gz copy beside it is sent
to browsers that accept that encoding. Every answer carries an ETag and
"Cache-Control: no-cache", so browsers revalidate cheaply and always see the
current build (offline play is the service worker's business); an
If-None-Match that names the file's tag (weakly, W/"...", or as *) gets 304.

Any client may connect, so none is trusted: what it sends reaches the log
with control characters escaped, a connection that stays silent for
SECONDS (default 10, the TLS handshake included) is closed, at most
MAX_CONNECTIONS are served at once (more are closed at once), and the listen
queue holds 128 so that a burst of connections isn't made to retry.
"""

import argparse
import errno
import hashlib
import http.server
import os
import re
import socket
import ssl
import sys
import threading
import urllib.parse

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".wasm": "application/wasm",
    ".data": "application/octet-stream",
    ".webmanifest": "application/manifest+json",
    ".json": "application/json",
    ".png": "image/png",
    ".jpg": "image/jpeg",
    ".svg": "image/svg+xml",
    ".txt": "text/plain; charset=utf-8",
}
# (Content-Encoding, suffix of the copy), preferred first.
ENCODINGS = [("br", ".br"), ("gzip", ".gz")]
BACKLOG = 128
MAX_CONNECTIONS = 256
# Control characters (C0, DEL, C1): never raw into the log, where they would
# reach the terminal of whoever reads it.
CONTROL = re.compile("[\x00-\x1f\x7f-\x9f]")
ENTITY_TAG = re.compile(r'\s*(?:W/)?("[^"]*")\s*(?:,|$)')


def sanitised(text):
    return CONTROL.sub(lambda m: "\\x%02x" % ord(m.group()), text)


def matches_none(header, tag):
    """Whether an If-None-Match header names `tag`: "*", or a list of entity
    tags compared weakly (W/"x" matches "x")."""
    if header.strip() == "*":
        return True
    pos, tags = 0, []
    while pos < len(header):
        m = ENTITY_TAG.match(header, pos)
        if not m:
            return False  # not a list of entity tags: no match
        tags.append(m.group(1))
        pos = m.end()
    return tag in tags


def accepted_encodings(header):
    """The codings an Accept-Encoding header allows (q > 0)."""
    allowed = set()
    for part in (header or "").split(","):
        fields = part.strip().split(";")
        coding = fields[0].strip().lower()
        q = 1.0
        for f in fields[1:]:
            f = f.strip()
            if f.startswith("q="):
                try:
                    q = float(f[2:])
                except ValueError:
                    q = 0.0
        if coding and q > 0:
            allowed.add(coding)
    return allowed


class PageHandler(http.server.BaseHTTPRequestHandler):
    server_version = "pucklane-serve"
    root = ""  # set by main(): the folder's real path
    etags = {}  # (path, size, mtime) -> ETag

    def do_GET(self):
        self.serve(send_body=True)

    def do_HEAD(self):
        self.serve(send_body=False)

    def setup(self):
        super().setup()  # the idle timeout is on the socket from here on
        if isinstance(self.request, ssl.SSLSocket):
            self.request.do_handshake()  # in this thread, under the timeout

    def log_message(self, fmt, *args):
        sys.stderr.write("%s - %s\n" % (self.address_string(), sanitised(fmt % args)))

    def resolve(self):
        """The real path of the requested file inside the folder, or None."""
        path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
        if "\0" in path or "\\" in path:
            return None
        parts = [p for p in path.split("/") if p not in ("", ".")]
        if any(p == ".." or p.startswith(".") for p in parts):
            return None
        if not parts or path.endswith("/"):
            parts.append("index.html")
        full = os.path.realpath(os.path.join(self.root, *parts))
        return full if self.servable(full) else None

    def servable(self, full):
        """Whether a real path is a file in the folder, hidden by no part of
        its path (a link inside the folder may lead to a hidden file)."""
        if os.path.commonpath([full, self.root]) != self.root or not os.path.isfile(full):
            return False
        return not any(p.startswith(".") for p in os.path.relpath(full, self.root).split(os.sep))

    def etag(self, path, st):
        key = (path, st.st_size, st.st_mtime_ns)
        tag = self.etags.get(key)
        if tag is None:
            h = hashlib.sha256()
            with open(path, "rb") as f:
                for block in iter(lambda: f.read(1 << 16), b""):
                    h.update(block)
            tag = '"%s"' % h.hexdigest()[:32]
            self.etags[key] = tag
        return tag

    def serve(self, send_body):
        path = self.resolve()
        if path is None:
            self.send_error(404, "Not found")
            return
        ctype = TYPES.get(os.path.splitext(path)[1].lower(), "application/octet-stream")
        allowed = accepted_encodings(self.headers.get("Accept-Encoding"))
        has_copies = any(os.path.isfile(path + suffix) for _, suffix in ENCODINGS)
        body_path, coding = path, None
        for name, suffix in ENCODINGS:
            copy = os.path.realpath(path + suffix)
            if name in allowed and self.servable(copy):
                body_path, coding = copy, name
                break
        st = os.stat(body_path)
        tag = self.etag(body_path, st)
        inm = self.headers.get("If-None-Match")
        if inm is not None and matches_none(inm, tag):
            self.send_response(304)
            self.common_headers(tag, has_copies)
            self.end_headers()
            return
        self.send_response(200)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(st.st_size))
        if coding:
            self.send_header("Content-Encoding", coding)
        self.common_headers(tag, has_copies)
        self.end_headers()
        if send_body:
            with open(body_path, "rb") as f:
                for block in iter(lambda: f.read(1 << 16), b""):
                    self.wfile.write(block)

    def common_headers(self, tag, has_copies):
        self.send_header("ETag", tag)
        self.send_header("Cache-Control", "no-cache")
        self.send_header("X-Content-Type-Options", "nosniff")
        if has_copies:
            self.send_header("Vary", "Accept-Encoding")


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = BACKLOG

    def __init__(self, *args, **kw):
        self.slots = threading.BoundedSemaphore(MAX_CONNECTIONS)
        super().__init__(*args, **kw)

    def process_request(self, request, client_address):
        if not self.slots.acquire(blocking=False):
            self.shutdown_request(request)  # full: closed at once, not queued
            return
        try:
            super().process_request(request, client_address)
        except Exception:
            self.slots.release()
            raise

    def process_request_thread(self, request, client_address):
        try:
            super().process_request_thread(request, client_address)
        finally:
            self.slots.release()

    def handle_error(self, request, client_address):
        # A client that went quiet, hung up or failed its handshake: one line.
        error = sys.exc_info()[1]
        sys.stderr.write("%s - %s\n" % (client_address[0],
                                         sanitised("connection dropped: %s" % (error,))))


def port_number(text):
    try:
        port = int(text)
    except ValueError:
        port = -1
    if not 0 <= port <= 65535:
        raise argparse.ArgumentTypeError(f"not a port number (0 to 65535): {text!r}")
    return port


def seconds(text):
    try:
        value = float(text)
    except ValueError:
        value = 0.0
    if not 0 < value <= 3600:
        raise argparse.ArgumentTypeError(f"not a number of seconds (above 0, at most 3600): {text!r}")
    return value


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description="Serves the browser build's folder.")
    parser.add_argument("folder", nargs="?", default=os.path.join(here, "..", "build", "web", "app"))
    parser.add_argument("--bind", default="127.0.0.1", help="address to listen on (default 127.0.0.1)")
    parser.add_argument("--port", type=port_number, default=8000,
                        help="port (default 8000; 0: any free one)")
    parser.add_argument("--idle-timeout", type=seconds, default=10.0,
                        help="seconds a connection may stay silent (default 10)")
    parser.add_argument("--tls-cert", help="certificate (PEM) to serve HTTPS with")
    parser.add_argument("--tls-key", help="the certificate's private key (PEM)")
    args = parser.parse_args(argv[1:])

    root = os.path.realpath(args.folder)
    if not os.path.isfile(os.path.join(root, "index.html")):
        parser.error(f"{root} holds no index.html (build it with scripts/web-build.sh)")
    if bool(args.tls_cert) != bool(args.tls_key):
        parser.error("--tls-cert and --tls-key go together")
    for option, path in (("--tls-cert", args.tls_cert), ("--tls-key", args.tls_key)):
        if path and not os.path.isfile(path):
            parser.error(f"{option} {path}: no such file")
    context = None
    if args.tls_cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        try:
            context.load_cert_chain(args.tls_cert, args.tls_key)
        except (OSError, ssl.SSLError) as e:
            print(f"serve-web.py: cannot serve HTTPS with {args.tls_cert} and {args.tls_key}: "
                  f"{e.strerror or e}", file=sys.stderr)
            return 1
    PageHandler.root = root
    PageHandler.timeout = args.idle_timeout
    Server.address_family = socket.AF_INET6 if ":" in args.bind else socket.AF_INET
    try:
        server = Server((args.bind, args.port), PageHandler)
    except (OSError, OverflowError) as e:
        reason = e.strerror if isinstance(e, OSError) and e.strerror else str(e)
        if isinstance(e, OSError) and e.errno == errno.EADDRINUSE:
            reason = "the port is in use"
        print(f"serve-web.py: cannot listen on {args.bind} port {args.port}: {reason}",
              file=sys.stderr)
        return 1
    scheme = "http"
    if context is not None:
        # The handshake waits for the connection's own thread (setup), so a
        # client that sends nothing can't hold up the others.
        server.socket = context.wrap_socket(server.socket, server_side=True,
                                            do_handshake_on_connect=False)
        scheme = "https"
    host, port = server.server_address[:2]
    shown = f"[{host}]" if ":" in host else host
    print(f"Serving {root} on {scheme}://{shown}:{port}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
