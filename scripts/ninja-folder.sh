#!/usr/bin/env bash
# Removes a build folder that was configured with a generator other than
# Ninja (the presets' generator), which CMake refuses to configure again.
#
#   scripts/ninja-folder.sh BUILD_DIR
set -euo pipefail
dir=$1
if [[ -f $dir/CMakeCache.txt ]] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$dir/CMakeCache.txt"; then
  echo "$dir was configured for another generator: configuring it afresh with Ninja" >&2
  rm -rf -- "$dir"
fi
