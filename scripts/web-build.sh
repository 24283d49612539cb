#!/usr/bin/env bash
# Builds the game for the browser: the C libraries from Debian's sources into a
# cached prefix (scripts/build-web-deps.sh), then the game with emscripten in
# build/web/cmake/, and leaves the page, and nothing else, in build/web/app/:
# index.html, pucklane.js/.wasm/.data, the board's wood, the service worker,
# the manifest and the icons, each with .gz and .br copies where they are smaller
# (scripts/serve-web.py serves them); and the headless runner for Node in
# build/web/tools/pucklane-sim.js.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
# shellcheck source=web/env.sh
source scripts/web/env.sh

bash scripts/build-web-deps.sh "$PUCKLANE_WEB_PREFIX"
prefix=$(cd "$PUCKLANE_WEB_PREFIX" && pwd)
pucklane_web_emscripten_env
pucklane_web_pkgconfig_env "$prefix"
for tool in brotli gzip sha256sum; do
  command -v "$tool" >/dev/null || { echo "web build: no $tool (scripts/install-deps.sh --web installs it)" >&2; exit 1; }
done

out=${PUCKLANE_WEB_BUILD:-$repo/build/web}
cmake_dir="$out/cmake"
# CMake keeps what pkg-config found in its cache: a new prefix (the library
# recipes changed) needs a fresh configure.
if [[ -f "$cmake_dir/prefix.txt" && "$(cat "$cmake_dir/prefix.txt")" != "$prefix" ]]; then
  rm -rf "$cmake_dir"
fi
bash scripts/ninja-folder.sh "$cmake_dir"
mkdir -p "$cmake_dir"
echo "$prefix" >"$cmake_dir/prefix.txt"
# The preset builds for size: -Oz (the engine keeps -O3, see CMakeLists.txt).
emcmake cmake --preset web -B "$cmake_dir" \
  "-DCMAKE_PREFIX_PATH=$prefix" "-DCMAKE_FIND_ROOT_PATH=$prefix" >"$out/configure.log" 2>&1 ||
  { tail -n 40 "$out/configure.log" >&2; echo "web build: configure failed" >&2; exit 1; }
cmake --build "$cmake_dir" -j "${PUCKLANE_JOBS:-$(nproc)}" --target pucklane pucklane-sim

# The served folder, made afresh beside the old one and swapped in whole.
page="$out/app"
stage="$out/app.new"
rm -rf "$stage"
mkdir -p "$stage"
cp "$cmake_dir/app/pucklane.js" "$cmake_dir/app/pucklane.wasm" "$cmake_dir/app/pucklane.data" \
  app/web/index.html app/web/manifest.webmanifest resources/web/*.png resources/wood.jpg "$stage/"
# The service worker's cache is named after a hash of every other file.
mapfile -t files < <(cd "$stage" && LC_ALL=C ls)
build_hash=$(cd "$stage" && sha256sum "${files[@]}" | sha256sum | cut -c1-16)
file_list=$(printf '"%s", ' "${files[@]}")
sed -e "s/@BUILD@/$build_hash/" -e "s/@FILES@/[${file_list%, }]/" app/web/sw.js >"$stage/sw.js"
files+=(sw.js)
for f in "${files[@]}"; do
  gzip -9 -n -c "$stage/$f" >"$stage/$f.gz"
  brotli -q 11 -c "$stage/$f" >"$stage/$f.br"
  for copy in "$stage/$f.gz" "$stage/$f.br"; do
    if (($(stat -c %s "$copy") >= $(stat -c %s "$stage/$f"))); then rm "$copy"; fi
  done
done
rm -rf "$page"
mv "$stage" "$page"
echo "The page is in $page (build $build_hash): ${files[*]}"

# The headless runner for Node, outside the served folder:
# `node build/web/tools/pucklane-sim.js ARGS` prints what the native runner
# prints (scripts/compare-node-traces.sh).
mkdir -p "$out/tools"
cp "$cmake_dir/tools/pucklane-sim.js" "$out/tools/pucklane-sim.js.new"
mv "$out/tools/pucklane-sim.js.new" "$out/tools/pucklane-sim.js"
echo "The runner for Node is $out/tools/pucklane-sim.js"
