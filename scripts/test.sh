#!/usr/bin/env bash
# Builds everything and runs every test: an optimised build and a debug build
# with AddressSanitizer and UndefinedBehaviorSanitizer, a comparison of the
# two builds' match traces, the installed game and its .deb, and a short
# fuzzing run of the saved-game reader.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

if [[ "${PUCKLANE_WEB:-ON}" != "OFF" ]]; then
  bash scripts/install-deps.sh --web
else
  bash scripts/install-deps.sh
fi

status=0
echo "== format"
bash scripts/check-format.sh || status=1

jobs=$(nproc)
gui=ON
if [[ "${PUCKLANE_GUI:-ON}" == "OFF" ]]; then gui=OFF; fi

configure() {  # preset (CMakePresets.json), extra args...
  local preset=$1
  shift
  cmake --preset "$preset" -DPUCKLANE_GUI="$gui" -DPUCKLANE_WERROR=ON "$@" >/dev/null
}

echo "== optimised build"
configure release
cmake --build build/release -j "$jobs"
echo "== sanitizer build"
configure asan
cmake --build build/asan -j "$jobs"

echo "== tests (optimised build)"
ctest --test-dir build/release -j "$jobs" --output-on-failure || status=1
echo "== tests (sanitizer build)"
# Fewer soak matches: the sanitizers make each one several times slower.
PUCKLANE_SOAK_MATCHES=3 ASAN_OPTIONS=detect_leaks=1 \
  ctest --test-dir build/asan -j "$jobs" --output-on-failure -LE "slow|e2e" || status=1

echo "== traces of the optimised, debug and sanitizer builds"
# A plain debug build of the runner alone: optimisation and instrumentation
# must each leave the engine's arithmetic alone.
cmake --preset debug -DPUCKLANE_WERROR=ON >/dev/null
cmake --build build/debug -j "$jobs" --target pucklane-sim >/dev/null
bash scripts/compare-traces.sh build/release/tools/pucklane-sim build/debug/tools/pucklane-sim || status=1
bash scripts/compare-traces.sh build/release/tools/pucklane-sim build/asan/tools/pucklane-sim || status=1

if [[ $gui == ON ]]; then
  echo "== the installed game: staged installation, desktop files, the .deb"
  bash scripts/package-test.sh build/release || status=1
fi

if [[ -x scripts/run-fuzz.sh ]] || [[ -f scripts/run-fuzz.sh ]]; then
  echo "== fuzzing the saved-game reader"
  PUCKLANE_WERROR=ON bash scripts/run-fuzz.sh build/fuzz "${PUCKLANE_FUZZ_SECONDS:-30}" || status=1
fi

if [[ "${PUCKLANE_WEB:-ON}" != "OFF" ]]; then
  echo "== the browser build, in headless chromium"
  bash scripts/web-test.sh || status=1
  echo "== traces of the native runner and the runner for Node"
  # web-test.sh built the runner for Node along with the page.
  bash scripts/compare-node-traces.sh build/release/tools/pucklane-sim \
    "${PUCKLANE_WEB_BUILD:-build/web}/tools/pucklane-sim.js" || status=1
fi

if ((status == 0)); then
  echo "All tests passed."
else
  echo "Some tests failed." >&2
fi
exit $status
