#!/usr/bin/env bash
# scripts/web-build.sh, run alone on a fresh clone of this repository's
# committed state, builds the page: nothing may rely on folders another build
# made first. The web libraries come from the shared cache as usual.
#
#   tests/web/fresh_clone_test.sh [CLONE_DIR]
#
# With CLONE_DIR the clone is made there (replacing what was there) and kept,
# its page in CLONE_DIR/build/web/app and its runner for Node in
# CLONE_DIR/build/web/tools, for the checks to use (scripts/test.sh).
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
if (($# > 0)); then
  clone=$(realpath -m -- "$1")
  rm -rf -- "$clone"
  mkdir -p "$(dirname "$clone")"
  log=$clone.log
else
  tmp=$(mktemp -d "${TMPDIR:-/tmp}/pucklane-clone-XXXXXX")
  trap 'rm -rf "$tmp"' EXIT
  clone=$tmp/clone
  log=$tmp/build.log
fi

git clone -q --no-hardlinks "$repo" "$clone"
if ! (cd "$clone" && env -u PUCKLANE_WEB_BUILD bash scripts/web-build.sh) >"$log" 2>&1; then
  tail -n 30 "$log" >&2
  echo "FAIL scripts/web-build.sh on a fresh clone"
  exit 1
fi
for f in index.html pucklane.js pucklane.wasm pucklane.data wood.jpg sw.js manifest.webmanifest; do
  if [[ ! -s "$clone/build/web/app/$f" ]]; then
    echo "FAIL scripts/web-build.sh on a fresh clone left no $f"
    exit 1
  fi
done
echo "ok   scripts/web-build.sh alone on a fresh clone"
