#!/usr/bin/env python3
"""The served folder and its server: the page's weight stays in its budget,
the folder holds the page's files and nothing else, and scripts/serve-web.py
sends the right bytes, types and encodings and nothing outside its folder.

    python3 served_page_test.py PAGE_FOLDER URL

URL: scripts/serve-web.py serving PAGE_FOLDER.
"""

import gzip
import json
import os
import re
import subprocess
import sys
import tempfile
import urllib.error
import urllib.request

# Every file the page loads, each counted as gzip -9 makes it: the page is
# some 737 KB, and a bound a little above it catches a library or an asset
# pulled in by mistake.
BUDGET = 745_000
HERE = os.path.dirname(os.path.abspath(__file__))
SERVE = os.path.join(HERE, "..", "..", "scripts", "serve-web.py")

results = []


def check(name, ok, detail=""):
    results.append((name, bool(ok), detail))


def fetch(url, encoding=None, etag=None):
    """(status, headers, body) without urllib decoding anything."""
    req = urllib.request.Request(url)
    req.add_header("Accept-Encoding", encoding or "identity")
    if etag:
        req.add_header("If-None-Match", etag)
    try:
        with urllib.request.urlopen(req, timeout=10) as r:
            return r.status, r.headers, r.read()
    except urllib.error.HTTPError as e:
        return e.code, e.headers, e.read()


def page_files(folder):
    return sorted(f for f in os.listdir(folder) if not f.endswith((".gz", ".br")))


def check_budget(folder):
    total = 0
    print(f"{'file':<24} {'bytes':>9} {'gzip -9':>9}")
    for name in page_files(folder):
        with open(os.path.join(folder, name), "rb") as f:
            raw = f.read()
        packed = len(subprocess.run(["gzip", "-9", "-n", "-c"], input=raw, stdout=subprocess.PIPE,
                                    check=True).stdout)
        total += packed
        print(f"{name:<24} {len(raw):>9} {packed:>9}")
    print(f"{'total':<24} {'':>9} {total:>9}")
    check(f"the page weighs at most {BUDGET} bytes gzipped", total <= BUDGET, f"{total} bytes")


def check_only_the_page(folder):
    """What the page refers to, what the service worker caches and what the
    folder holds are one and the same set of files."""
    names = page_files(folder)
    dirs = [n for n in os.listdir(folder) if os.path.isdir(os.path.join(folder, n))]
    check("the folder holds no folders", not dirs, ", ".join(dirs))
    with open(os.path.join(folder, "sw.js"), encoding="utf-8") as f:
        m = re.search(r"const FILES = (\[.*?\]);", f.read())
    cached = set(json.loads(m.group(1))) if m else set()
    check("the service worker caches every other file",
          cached | {"sw.js"} == set(names), f"cached {sorted(cached)}, folder {names}")
    with open(os.path.join(folder, "index.html"), encoding="utf-8") as f:
        html = f.read()
    with open(os.path.join(folder, "manifest.webmanifest"), encoding="utf-8") as f:
        manifest = json.load(f)
    # Attributes, and the same set from the page's script (`link.href = "..."`).
    wanted = set(re.findall(r'(?:href|src)\s*=\s*"([^":]+)"', html))
    wanted |= set(re.findall(r'fetched\("([^"]+)"\)', html))
    wanted |= {icon["src"] for icon in manifest["icons"]}
    wanted |= {"index.html", "sw.js"}
    check("the folder holds exactly what the page loads", wanted == set(names),
          f"extra {sorted(set(names) - wanted)}, missing {sorted(wanted - set(names))}")
    bad = []
    for copy in (n for n in os.listdir(folder) if n.endswith((".gz", ".br"))):
        base = os.path.join(folder, copy[:-3])
        if not os.path.isfile(base):
            bad.append(copy)
        elif copy.endswith(".gz"):
            with open(base, "rb") as a, gzip.open(os.path.join(folder, copy)) as b:
                if a.read() != b.read():
                    bad.append(copy)
    check("every .gz and .br copy stands beside its file (and .gz unpacks to it)", not bad, ", ".join(bad))


def check_serving(folder, url):
    with open(os.path.join(folder, "pucklane.wasm"), "rb") as f:
        wasm = f.read()
    status, headers, body = fetch(url + "pucklane.wasm", "br, gzip")
    check("wasm comes as application/wasm", headers.get("Content-Type") == "application/wasm",
          headers.get("Content-Type"))
    check("a browser taking brotli gets the .br copy",
          status == 200 and headers.get("Content-Encoding") == "br" and len(body) < len(wasm) / 2,
          f"{status} {headers.get('Content-Encoding')} {len(body)} bytes")
    status, headers, body = fetch(url + "pucklane.wasm", "gzip;q=1, br;q=0")
    check("gzip only: the .gz copy, unpacking to the file",
          headers.get("Content-Encoding") == "gzip" and gzip.decompress(body) == wasm,
          headers.get("Content-Encoding"))
    status, headers, body = fetch(url + "pucklane.wasm")
    check("no encoding accepted: the file itself", headers.get("Content-Encoding") is None and body == wasm)
    check("answers vary by encoding and are revalidated",
          headers.get("Vary") == "Accept-Encoding" and headers.get("Cache-Control") == "no-cache"
          and headers.get("ETag"), str(dict(headers)))
    status, _, body = fetch(url + "pucklane.wasm", etag=headers.get("ETag"))
    check("a known ETag gets 304 and no body", status == 304 and not body, str(status))
    status, headers, body = fetch(url)
    check("the folder's address serves the page",
          status == 200 and headers.get("Content-Type", "").startswith("text/html") and b"pucklane.js" in body)
    status, headers, _ = fetch(url + "manifest.webmanifest")
    check("the manifest's type", headers.get("Content-Type") == "application/manifest+json")


def check_confinement():
    """A server of its own on a folder with a secret next to it and a link
    out of it: neither is ever served."""
    with tempfile.TemporaryDirectory() as tmp:
        site = os.path.join(tmp, "site")
        os.mkdir(site)
        with open(os.path.join(tmp, "secret.txt"), "w") as f:
            f.write("secret")
        with open(os.path.join(site, "index.html"), "w") as f:
            f.write("<p>page</p>")
        with open(os.path.join(site, ".hidden"), "w") as f:
            f.write("hidden")
        os.symlink(os.path.join(tmp, "secret.txt"), os.path.join(site, "link.txt"))
        os.mkdir(os.path.join(site, "sub"))
        server = subprocess.Popen([sys.executable, "-u", SERVE, "--bind", "127.0.0.1", "--port", "0", site],
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        try:
            line = server.stdout.readline()
            m = re.search(r":(\d+)/$", line.strip())
            check("serve-web.py tells its address", m, line)
            if not m:
                return
            base = f"http://127.0.0.1:{m.group(1)}"
            leaks = []
            for path in ["/../secret.txt", "/%2e%2e/secret.txt", "/sub/../../secret.txt",
                         "/%2E%2E%2Fsecret.txt", "/..%5csecret.txt", "/link.txt", "/.hidden",
                         "//etc/passwd", "/sub/", "/index.html%00.txt"]:
                status, _, body = fetch(base + path)
                if status != 404 or b"secret" in body or b"hidden" in body or b"root:" in body:
                    leaks.append(f"{path}: {status}")
            check("nothing outside the folder, hidden or listed is served", not leaks, "; ".join(leaks))
        finally:
            server.terminate()
            server.wait(timeout=10)


def main():
    folder, url = sys.argv[1], sys.argv[2].rstrip("/") + "/"
    check_budget(folder)
    check_only_the_page(folder)
    check_serving(folder, url)
    check_confinement()
    failed = 0
    for name, ok, detail in results:
        print(f"{'ok  ' if ok else 'FAIL'} {name}" + (f" ({detail})" if detail and not ok else ""))
        failed += not ok
    print(f"{len(results) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
