#!/usr/bin/env bash
# Builds everything and runs every test: the layout of the C++ files; an
# optimised build and a debug build with AddressSanitizer and
# UndefinedBehaviorSanitizer, and the tests of both; the match traces of those
# and of a plain debug runner compared; the installed game and its .deb; a
# short fuzzing run of the saved-game and message readers; and the browser
# page, built once, checked in headless chromium, with the runner for Node
# compared with the native one.
#
# Independent phases run side by side, each with its output in
# build/test-logs/PHASE.log, printed at the end; a phase that needs another's
# build waits for it. Builds run at a lower priority than tests, so the
# tests' time limits hold beside them. The exit status is 1 when any phase
# failed. PUCKLANE_WEB=OFF leaves the browser out, PUCKLANE_GUI=OFF the game.
# The phases are called by name (phase_NAME).
# shellcheck disable=SC2317
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

web=ON
if [[ "${PUCKLANE_WEB:-ON}" == "OFF" ]]; then web=OFF; fi
gui=ON
if [[ "${PUCKLANE_GUI:-ON}" == "OFF" ]]; then gui=OFF; fi
if [[ $web == ON ]]; then
  bash scripts/install-deps.sh --web
else
  bash scripts/install-deps.sh
fi

jobs=$(nproc)
logs=$repo/build/test-logs
rm -rf "$logs"
mkdir -p "$logs"
# Whether the checkout is its commit exactly (as in CI): then the page's one
# build is the fresh-clone build, and the checks use it.
clean_tree=0
if [[ -z "$(git status --porcelain 2>/dev/null)" ]] && git rev-parse -q --verify HEAD >/dev/null; then
  clean_tree=1
fi

configure() {  # preset (CMakePresets.json), its folder, extra args...
  local preset=$1 dir=$2
  shift 2
  bash scripts/ninja-folder.sh "$dir"
  cmake --preset "$preset" -DPUCKLANE_WERROR=ON "$@" >/dev/null
}
build() { nice -n 10 cmake --build "$@" -j "$jobs"; }

# The phases. Each returns non-zero when something in it failed, and goes on
# past a failure where the rest still means something.
phase_format() { bash scripts/check-format.sh; }
phase_release_build() {
  configure release build/release -DPUCKLANE_GUI="$gui"
  build build/release
}
phase_release_tests() { ctest --test-dir build/release -j "$jobs" --output-on-failure; }
phase_asan_build() {
  configure asan build/asan -DPUCKLANE_GUI="$gui"
  build build/asan
}
phase_asan_tests() {
  # Fewer soak matches: the sanitizers make each one several times slower.
  PUCKLANE_SOAK_MATCHES=3 ASAN_OPTIONS=detect_leaks=1 \
    ctest --test-dir build/asan -j "$jobs" --output-on-failure -LE "slow|e2e"
}
# A plain debug build of the runner alone, without the network code:
# optimisation and instrumentation must each leave the engine's arithmetic
# alone.
phase_debug_build() {
  configure debug build/debug
  build build/debug --target pucklane-sim
}
phase_traces() {
  local status=0
  bash scripts/compare-traces.sh build/release/tools/pucklane-sim build/debug/tools/pucklane-sim || status=1
  bash scripts/compare-traces.sh build/release/tools/pucklane-sim build/asan/tools/pucklane-sim || status=1
  return "$status"
}
phase_package() { bash scripts/package-test.sh build/release; }
phase_fuzz() {
  PUCKLANE_WERROR=ON nice -n 10 bash scripts/run-fuzz.sh build/fuzz "${PUCKLANE_FUZZ_SECONDS:-30}"
}
# The page and the runner for Node, built once: on a fresh clone of the
# commit when the checkout is that commit (which is the fresh-clone check),
# else from the checkout, and the commit's fresh-clone build beside it.
phase_web_build() {
  if ((clean_tree)); then
    PUCKLANE_JOBS=$jobs nice -n 10 bash tests/web/fresh_clone_test.sh "$repo/build/web-clone"
  else
    local status=0
    PUCKLANE_JOBS=$jobs nice -n 10 bash scripts/web-build.sh || status=1
    PUCKLANE_JOBS=$jobs nice -n 10 bash tests/web/fresh_clone_test.sh || status=1
    return "$status"
  fi
}
web_build_dir() {
  if ((clean_tree)); then echo "$repo/build/web-clone/build/web"; else echo "${PUCKLANE_WEB_BUILD:-$repo/build/web}"; fi
}
phase_web_checks() {
  PUCKLANE_WEB_BUILD=$(web_build_dir) PUCKLANE_NATIVE_BUILD=$repo/build/release bash scripts/web-test.sh --built
}
phase_node_traces() {
  bash scripts/compare-node-traces.sh build/release/tools/pucklane-sim "$(web_build_dir)/tools/pucklane-sim.js"
}

# Phase tables: name, the phases it waits for, its function.
names=()
declare -A after=()
add_phase() {  # name [phases it waits for...]
  local name=$1
  shift
  names+=("$name")
  after[$name]="$*"
}
add_phase format
add_phase release_build
add_phase release_tests release_build
add_phase asan_build release_build
add_phase asan_tests asan_build
add_phase debug_build
add_phase traces release_build debug_build asan_build
if [[ $gui == ON ]]; then add_phase package release_build; fi
add_phase fuzz release_build
if [[ $web == ON ]]; then
  add_phase web_build
  add_phase web_checks web_build release_build
  add_phase node_traces web_build release_build
fi

# Runs one phase once the phases it waits for have passed; writes its status
# and seconds beside its log.
run_phase() {
  local name=$1 dep start rc
  for dep in ${after[$name]}; do
    until [[ -f $logs/$dep.status ]]; do sleep 0.5; done
    if [[ $(cat "$logs/$dep.status") != 0 ]]; then
      echo "not run: $dep failed"
      echo 1 >"$logs/$name.status.new" && mv "$logs/$name.status.new" "$logs/$name.status"
      return
    fi
  done
  start=$SECONDS
  set +e
  (set -e; "phase_$name")
  rc=$?
  set -e
  echo $((SECONDS - start)) >"$logs/$name.seconds"
  echo $rc >"$logs/$name.status.new" && mv "$logs/$name.status.new" "$logs/$name.status"
}

# Every phase in a process group of its own, so an interrupt stops each
# whole: asked first, then, after 5 s, killed (a test may take SIGTERM for a
# quit its run loop never reads).
set -m
declare -A pid_of=()
stop_phases() {
  local p tries
  for p in "${pid_of[@]}"; do kill -TERM -- "-$p" 2>/dev/null || true; done
  for ((tries = 0; tries < 50; tries++)); do
    for p in "${pid_of[@]}"; do
      if kill -0 -- "-$p" 2>/dev/null; then break; fi
      p=""
    done
    [[ -n $p ]] || return 0
    sleep 0.1
  done
  for p in "${pid_of[@]}"; do kill -KILL -- "-$p" 2>/dev/null || true; done
}
trap 'stop_phases; exit 130' INT TERM
started=$SECONDS
for name in "${names[@]}"; do
  run_phase "$name" >"$logs/$name.log" 2>&1 </dev/null &
  pid_of[$name]=$!
done
echo "== ${#names[@]} phases side by side, their output in ${logs#"$repo"/}/"
left=${#names[@]}
while ((left > 0)); do
  done_pid=""
  wait -n -p done_pid || true
  [[ -n $done_pid ]] || continue
  left=$((left - 1))
  for name in "${names[@]}"; do
    if [[ ${pid_of[$name]} == "$done_pid" ]]; then
      echo "   $name: $([[ $(cat "$logs/$name.status" 2>/dev/null) == 0 ]] && echo ok || echo FAILED)" \
        "($(cat "$logs/$name.seconds" 2>/dev/null || echo 0) s, at $((SECONDS - started)) s)"
    fi
  done
done
trap - INT TERM
set +m

status=0
failed=()
for name in "${names[@]}"; do
  echo
  echo "== $name ($(cat "$logs/$name.seconds" 2>/dev/null || echo 0) s)"
  cat "$logs/$name.log"
  if [[ $(cat "$logs/$name.status" 2>/dev/null) != 0 ]]; then
    status=1
    failed+=("$name")
  fi
done
echo
echo "== took $((SECONDS - started)) s"
if ((status == 0)); then
  echo "All tests passed."
else
  echo "Some tests failed: ${failed[*]} (logs in ${logs#"$repo"/}/)." >&2
fi
exit $status
