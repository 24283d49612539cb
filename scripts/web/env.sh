# shellcheck shell=bash
# Sourced (not run) by the browser-build scripts: where their caches live and
# the emscripten environment they share, so every step sees the same toolchain.

PUCKLANE_WEB_CACHE=${PUCKLANE_WEB_CACHE:-$HOME/.cache/pucklane-web}
# One prefix per version of the recipes (build-web-deps.sh and this folder):
# work trees on branches with different recipes share the cache without
# rebuilding each other's libraries, or swapping them under a running link.
pucklane_web_recipes_key() {
  local dir
  dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  cat "$dir/../build-web-deps.sh" "$dir"/* | sha256sum | cut -c1-12
}
PUCKLANE_WEB_PREFIX=${PUCKLANE_WEB_PREFIX:-$PUCKLANE_WEB_CACHE/prefix-$(pucklane_web_recipes_key)}

# Debian's emscripten keeps its cache frozen in /usr/share, and EM_FROZEN_CACHE=0
# still counts as true, so we run with a config and a cache of our own.
pucklane_web_emscripten_env() {
  export EM_CONFIG="$PUCKLANE_WEB_CACHE/emscripten/config"
  # emcc's JS optimiser needs Debian's node modules (acorn).
  export NODE_PATH=/usr/share/nodejs
  unset EM_CACHE EM_FROZEN_CACHE
}

# Creates our EM_CONFIG and seeds our cache with a copy of Debian's prebuilt
# system libraries (an empty cache costs minutes of rebuilding them).
pucklane_web_emscripten_setup() {
  local dir="$PUCKLANE_WEB_CACHE/emscripten"
  local debian_root=/usr/share/emscripten
  local want
  want="$(dpkg-query -W -f='${Version}' emscripten 2>/dev/null || true) $(cat "$debian_root/emscripten-version.txt")"
  mkdir -p "$dir"
  if [[ ! -d "$dir/cache" || ! -f "$dir/cache.stamp" || "$(cat "$dir/cache.stamp")" != "$want" ]]; then
    echo "web: seeding emscripten cache from $debian_root/cache" >&2
    rm -rf "$dir/cache" "$dir/cache.tmp"
    cp -a "$debian_root/cache" "$dir/cache.tmp"
    rm -f "$dir/cache.tmp/cache.lock"
    mv "$dir/cache.tmp" "$dir/cache"
    printf '%s\n' "$want" >"$dir/cache.stamp"
  fi
  {
    sed -e 's/^FROZEN_CACHE *=.*/FROZEN_CACHE = False/' "$debian_root/.emscripten"
    printf "\nCACHE = '%s'\n" "$dir/cache"
  } >"$dir/config.tmp"
  mv "$dir/config.tmp" "$dir/config"
  pucklane_web_emscripten_env
}

# pkg-config knows nothing of cross builds: CMake puts the prefix first, but a
# module missing there would quietly come from the host (x86_64 libplist-2.0).
pucklane_web_pkgconfig_env() {
  export PKG_CONFIG_LIBDIR="$1/lib/pkgconfig:$1/share/pkgconfig"
  unset PKG_CONFIG_PATH PKG_CONFIG_SYSROOT_DIR
}
