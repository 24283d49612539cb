#!/usr/bin/env bash
# Writes sdl2-seed.cmake from the CMakeCache.txt of an unseeded SDL2 build:
# the results of its configure checks, which under emscripten take minutes.
#
#   scripts/web/make-sdl2-seed.sh BUILD/CMakeCache.txt > scripts/web/sdl2-seed.cmake
#
# Regenerate it (delete the seed, run build-web-deps.sh, then this) when
# Debian's SDL2 or emscripten changes version.
set -euo pipefail
cache=${1:?usage: make-sdl2-seed.sh path/to/CMakeCache.txt}
echo "# Results of SDL2's configure checks under emscripten, from one unseeded"
echo "# run (scripts/web/make-sdl2-seed.sh); build-web-deps.sh passes it with -C."
grep -E '^(HAVE_[A-Za-z0-9_]+|LIBC_IS_GLIBC|STDC_HEADERS):INTERNAL=' "$cache" | LC_ALL=C sort |
  sed -E 's/^([^:]+):INTERNAL=(.*)$/set(\1 "\2" CACHE INTERNAL "")/'
