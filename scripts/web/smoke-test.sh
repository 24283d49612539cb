#!/usr/bin/env bash
# Builds the smoke page (scripts/web/smoke) against the web prefix, serves it
# on 127.0.0.1 and checks in Debian's headless chromium, on a phone viewport
# with touch, that its first frame shows the rectangle, the PNG and the text.
#
#   scripts/web/smoke-test.sh [PREFIX]
#
# Leaves the page in $PUCKLANE_WEB_CACHE/build/smoke and the screenshot at
# $PUCKLANE_WEB_CACHE/build/smoke/screenshot.png (or $SMOKE_SCREENSHOT).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
if [[ -n "${1:-}" ]]; then
  PUCKLANE_WEB_PREFIX=$1
fi
# shellcheck source=scripts/web/env.sh
source "$here/env.sh"

say() { echo "web-smoke: $*" >&2; }
die() {
  echo "web-smoke: error: $*" >&2
  exit 1
}
now() { echo "${EPOCHREALTIME/,/.}"; }
elapsed() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }'; }

bash "$root/scripts/build-web-deps.sh" "$PUCKLANE_WEB_PREFIX"
prefix=$(cd "$PUCKLANE_WEB_PREFIX" && pwd)
cache=$(cd "$PUCKLANE_WEB_CACHE" && pwd)
pucklane_web_emscripten_env
pucklane_web_pkgconfig_env "$prefix"

# --- build --------------------------------------------------------------------
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
[[ -f $font ]] || die "no $font (Debian's fonts-dejavu-core; scripts/install-deps.sh installs it)"
build="$cache/build/smoke"
say "building the smoke page in $build"
t0=$(now)
emcmake cmake -S "$here/smoke" -B "$build" -DCMAKE_BUILD_TYPE=Release \
  "-DCMAKE_PREFIX_PATH=$prefix" "-DCMAKE_FIND_ROOT_PATH=$prefix" >"$build.configure.log" 2>&1 ||
  { tail -n 30 "$build.configure.log" >&2; die "configure failed (log: $build.configure.log)"; }
cmake --build "$build" -j "$(nproc)" >"$build.build.log" 2>&1 ||
  { tail -n 30 "$build.build.log" >&2; die "build failed (log: $build.build.log)"; }
say "built in $(elapsed "$t0") s"
for f in smoke.wasm smoke.js smoke.data; do
  [[ -f "$build/$f" ]] || die "the build made no $f"
  printf 'web-smoke: %-11s %8d bytes, %8d gzipped\n' "$f" "$(stat -c %s "$build/$f")" \
    "$(gzip -9 -c "$build/$f" | wc -c)" >&2
done

# --- playwright-core (npm), kept under the cache --------------------------------
# 1.61 is the newest release that still runs on Debian 12's node 18.
pw_version=1.61.1
pw_dir="$cache/node"
pw_pkg="$pw_dir/node_modules/playwright-core/package.json"
if [[ ! -f $pw_pkg ]] || [[ "$(node -p "require('$pw_pkg').version")" != "$pw_version" ]]; then
  say "installing playwright-core $pw_version into $pw_dir"
  mkdir -p "$pw_dir"
  npm install --prefix "$pw_dir" --no-audit --no-fund --loglevel=error \
    "playwright-core@$pw_version" >&2
fi

chromium_bin=$(command -v chromium) || die "no chromium on PATH (scripts/install-deps.sh --web installs it)"

# --- serve and drive the browser ------------------------------------------------
server_log="$build.server.log"
exec {server_out}< <(exec python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$build" 2>"$server_log")
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null || true' EXIT
port=""
# http.server announces the port it was given; wait for that line, bounded.
while IFS= read -r -t 15 -u "$server_out" line; do
  if [[ $line =~ port\ ([0-9]+) ]]; then
    port=${BASH_REMATCH[1]}
    break
  fi
done
[[ -n $port ]] || die "http.server did not start within 15 s (log: $server_log)"
say "serving $build on http://127.0.0.1:$port/"

shot=${SMOKE_SCREENSHOT:-$build/screenshot.png}
CHROMIUM=$chromium_bin NODE_PATH="$pw_dir/node_modules" \
  node "$here/smoke-browser.cjs" "http://127.0.0.1:$port/index.html" "$shot" ||
  die "the browser check failed (server log: $server_log)"
say "passed; screenshot: $shot"
