#!/usr/bin/env python3
"""Serves the browser build (build/web/app/ by default) to a phone or a browser.

    scripts/serve-web.py [--bind ADDRESS] [--port PORT]
                         [--tls-cert FILE --tls-key FILE] [FOLDER]

ADDRESS defaults to 127.0.0.1 (this machine only); 0.0.0.0 (or ::) lets the
phones of the local network in. PORT defaults to 8000; 0 picks a free one.
With a certificate and its key the page is served over HTTPS, which phones
need for installing it and for offline play from any address but localhost.

Serves the files of FOLDER and nothing outside it: no listings, no hidden
files, no links leading elsewhere. A file's .br or .gz copy beside it is sent
to browsers that accept that encoding. Every answer carries an ETag and
"Cache-Control: no-cache", so browsers revalidate cheaply and always see the
current build (offline play is the service worker's business).
"""

import argparse
import hashlib
import http.server
import os
import socket
import ssl
import sys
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

    def log_message(self, fmt, *args):
        sys.stderr.write("%s - %s\n" % (self.address_string(), fmt % args))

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
        if os.path.commonpath([full, self.root]) != self.root or not os.path.isfile(full):
            return None
        return full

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
            if (name in allowed and os.path.isfile(copy)
                    and os.path.commonpath([copy, self.root]) == self.root):
                body_path, coding = copy, name
                break
        st = os.stat(body_path)
        tag = self.etag(body_path, st)
        inm = self.headers.get("If-None-Match")
        if inm and tag in [t.strip() for t in inm.split(",")]:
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


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description="Serves the browser build's folder.")
    parser.add_argument("folder", nargs="?", default=os.path.join(here, "..", "build", "web", "app"))
    parser.add_argument("--bind", default="127.0.0.1", help="address to listen on (default 127.0.0.1)")
    parser.add_argument("--port", type=int, default=8000, help="port (default 8000; 0: any free one)")
    parser.add_argument("--tls-cert", help="certificate (PEM) to serve HTTPS with")
    parser.add_argument("--tls-key", help="the certificate's private key (PEM)")
    args = parser.parse_args(argv[1:])

    root = os.path.realpath(args.folder)
    if not os.path.isfile(os.path.join(root, "index.html")):
        parser.error(f"{root} holds no index.html (build it with scripts/web-build.sh)")
    if bool(args.tls_cert) != bool(args.tls_key):
        parser.error("--tls-cert and --tls-key go together")
    PageHandler.root = root
    Server.address_family = socket.AF_INET6 if ":" in args.bind else socket.AF_INET
    server = Server((args.bind, args.port), PageHandler)
    scheme = "http"
    if args.tls_cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.tls_cert, args.tls_key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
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
