#!/usr/bin/env bash
# scripts/web-build.sh, run alone on a fresh clone of this repository's
# committed state, builds the page: nothing may rely on folders another build
# made first. The web libraries come from the shared cache as usual.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/pucklane-clone-XXXXXX")
trap 'rm -rf "$tmp"' EXIT

git clone -q --no-hardlinks "$repo" "$tmp/clone"
if ! (cd "$tmp/clone" && env -u PUCKLANE_WEB_BUILD bash scripts/web-build.sh) >"$tmp/build.log" 2>&1; then
  tail -n 30 "$tmp/build.log" >&2
  echo "FAIL scripts/web-build.sh on a fresh clone"
  exit 1
fi
for f in index.html pucklane.js pucklane.wasm pucklane.data wood.jpg sw.js manifest.webmanifest; do
  if [[ ! -s "$tmp/clone/build/web/app/$f" ]]; then
    echo "FAIL scripts/web-build.sh on a fresh clone left no $f"
    exit 1
  fi
done
echo "ok   scripts/web-build.sh alone on a fresh clone"
