#!/usr/bin/env bash
# Builds the game for the browser: the C libraries from Debian's sources into a
# cached prefix (scripts/build-web-deps.sh), then the game with emscripten into
# build/web/app/ (index.html, pucklane.js, pucklane.wasm, pucklane.data).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
# shellcheck source=web/env.sh
source scripts/web/env.sh

bash scripts/build-web-deps.sh "$PUCKLANE_WEB_PREFIX"
prefix=$(cd "$PUCKLANE_WEB_PREFIX" && pwd)
pucklane_web_emscripten_env
pucklane_web_pkgconfig_env "$prefix"

out=${PUCKLANE_WEB_BUILD:-$repo/build/web}
emcmake cmake -S "$repo" -B "$out" -DCMAKE_BUILD_TYPE=Release \
  -DPUCKLANE_TESTS=OFF -DPUCKLANE_BENCH=OFF \
  "-DCMAKE_PREFIX_PATH=$prefix" "-DCMAKE_FIND_ROOT_PATH=$prefix" >"$out.configure.log" 2>&1 ||
  { tail -n 40 "$out.configure.log" >&2; echo "web build: configure failed" >&2; exit 1; }
cmake --build "$out" -j "$(nproc)" --target pucklane
echo "The page is in $out/app: index.html, pucklane.js, pucklane.wasm, pucklane.data"

# The headless runner for Node: build/web/tools/pucklane-sim.js, run as
# `node build/web/tools/pucklane-sim.js ARGS`; it prints what the native
# runner prints (scripts/compare-node-traces.sh).
cmake --build "$out" -j "$(nproc)" --target pucklane-sim
echo "The runner for Node is $out/tools/pucklane-sim.js"
