#!/usr/bin/env bash
# Builds the browser page and checks it: the served folder, its weight and its
# server (tests/web/served_page_test.py); the game in Debian's headless
# chromium on a phone viewport with touch, installed, offline and without
# WebGL (tests/web/browser_test.cjs); the page and the desktop game playing
# each other through the match server (tests/web/online_test.py); a shared
# match's link played (tests/web/shared_replay_test.py); the list of matches
# and a turn's notification (tests/web/turns_page_test.py); and the build alone
# on a fresh clone (tests/web/fresh_clone_test.sh).
#
#   scripts/web-test.sh [--built]
#
# --built checks the page already built in $PUCKLANE_WEB_BUILD (default
# build/web) and leaves out the build and the fresh-clone check, which
# scripts/test.sh runs as a phase of their own.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
# shellcheck source=web/env.sh
source scripts/web/env.sh

built=0
case ${1:-} in
  "") ;;
  --built) built=1 ;;
  *) echo "usage: $0 [--built]" >&2; exit 2 ;;
esac
if ((!built)); then
  bash scripts/web-build.sh
fi
page="${PUCKLANE_WEB_BUILD:-$repo/build/web}/app"

# playwright-core from npm, kept in the cache (it drives the installed browser;
# nothing downloads a browser).
pw_version=1.61.1
pw_dir="$PUCKLANE_WEB_CACHE/node"
if [[ ! -f "$pw_dir/node_modules/playwright-core/package.json" ]] ||
   [[ "$(node -p "require('$pw_dir/node_modules/playwright-core/package.json').version")" != "$pw_version" ]]; then
  mkdir -p "$pw_dir"
  npm install --prefix "$pw_dir" --no-audit --no-fund --loglevel=error "playwright-core@$pw_version" >&2
fi
chromium_bin=${CHROMIUM:-$(command -v chromium)}

out="$repo/build/web-test"
mkdir -p "$out"
exec {server_out}< <(exec python3 -u scripts/serve-web.py --bind 127.0.0.1 --port 0 "$page" 2>"$out/server.log")
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null || true' EXIT
port=""
while IFS= read -r -t 15 -u "$server_out" line; do
  if [[ $line =~ :([0-9]+)/$ ]]; then port=${BASH_REMATCH[1]}; break; fi
done
[[ -n $port ]] || { echo "web test: the page server did not start" >&2; cat "$out/server.log" >&2; exit 1; }

status=0
python3 tests/web/served_page_test.py "$page" "http://127.0.0.1:$port/" || status=1
CHROMIUM="$chromium_bin" PLAYWRIGHT="$pw_dir/node_modules/playwright-core" \
  node tests/web/browser_test.cjs "http://127.0.0.1:$port/index.html" "$out" "$page" || status=1
# The docs picture of the page (scripts/doc-pictures.sh): its first frame on
# a high-density phone.
if [[ -n ${PUCKLANE_DOC_SHOTS:-} && -f $out/web-first-frame.png ]]; then
  cp "$out/web-first-frame.png" "$PUCKLANE_DOC_SHOTS/web.png"
fi
# The page against the desktop game through the match server (the native
# build's, which the test command makes first).
native=${PUCKLANE_NATIVE_BUILD:-$repo/build/release}
if [[ -x $native/server/pucklane-server && -x $native/app/pucklane ]]; then
  CHROMIUM="$chromium_bin" PLAYWRIGHT="$pw_dir/node_modules/playwright-core" \
    timeout 200 python3 tests/web/shared_replay_test.py "$native/server/pucklane-server" "$page" || status=1
  CHROMIUM="$chromium_bin" PLAYWRIGHT="$pw_dir/node_modules/playwright-core" \
    timeout 300 python3 tests/web/online_test.py "$native/server/pucklane-server" \
    "$native/app/pucklane" "$page" "$out" --sim "$native/tools/pucklane-sim" || status=1
  # The list of matches and a turn's push, through the mock push service (Debian's
  # python3-websockets and python3-cryptography: the system's interpreter).
  CHROMIUM="$chromium_bin" PLAYWRIGHT="$pw_dir/node_modules/playwright-core" \
    timeout 200 /usr/bin/python3 tests/web/turns_page_test.py "$native/server/pucklane-server" "$page" "$out" ||
    status=1
else
  echo "web test: no native build in $native for the online and shared replay tests (cmake --preset release first)" >&2
  status=1
fi
if ((!built)); then
  bash tests/web/fresh_clone_test.sh || status=1
fi
exit $status
