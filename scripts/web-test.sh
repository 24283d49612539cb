#!/usr/bin/env bash
# Builds the browser page and checks it in Debian's headless chromium on a
# phone viewport with touch (tests/web/browser_test.cjs).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
# shellcheck source=web/env.sh
source scripts/web/env.sh

bash scripts/web-build.sh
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
exec {server_out}< <(exec python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$page" 2>"$out/server.log")
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null || true' EXIT
port=""
while IFS= read -r -t 15 -u "$server_out" line; do
  if [[ $line =~ port\ ([0-9]+) ]]; then port=${BASH_REMATCH[1]}; break; fi
done
[[ -n $port ]] || { echo "web test: the page server did not start" >&2; exit 1; }

for f in pucklane.wasm pucklane.js pucklane.data index.html; do
  printf 'web test: %-14s %9d bytes, %8d gzipped\n' "$f" "$(stat -c %s "$page/$f")" "$(gzip -9 -c "$page/$f" | wc -c)"
done
CHROMIUM="$chromium_bin" PLAYWRIGHT="$pw_dir/node_modules/playwright-core" \
  node tests/web/browser_test.cjs "http://127.0.0.1:$port/index.html" "$out"
