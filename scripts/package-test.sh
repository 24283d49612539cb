#!/usr/bin/env bash
# Checks the game as it is installed, from a built release folder: a staged
# installation (DESTDIR) holds the programs, data, desktop entry, icons,
# metadata and manual pages and nothing build-only; the desktop entry and the
# metadata validate; the staged runner plays like the built one; the staged
# game, started from another folder under Xvfb, draws its board. Then the
# .deb (cpack -G DEB): its contents and dependencies, lintian without errors,
# and its own copy of the game started the same way.
#
#   scripts/package-test.sh [BUILD_DIR]    (default build/release, built)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -- "${1:-build/release}")
id=org.pucklane.Pucklane

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
ok() { echo "package test: ok: $*"; }
fail() {
  echo "package test: FAIL: $*" >&2
  status=1
}

# check_listing LIST BINDIR WHAT: LIST holds the paths of an installation
# under / (usr/...), one a line; the programs are in BINDIR.
check_listing() {
  local list=$1 bin=$2 what=$3 path extra
  local required=(
    "$bin/pucklane" "$bin/pucklane-sim"
    usr/share/pucklane/resources/wood.jpg usr/share/pucklane/resources/{comp_icon,redpuck,bluepuck}.png
    "usr/share/applications/$id.desktop" "usr/share/metainfo/$id.metainfo.xml"
    usr/share/icons/hicolor/{32x32,48x48,64x64,128x128,256x256}/apps/"$id.png"
    "usr/share/icons/hicolor/scalable/apps/$id.svg"
    usr/share/man/man6/pucklane.6.gz usr/share/man/man6/pucklane-sim.6.gz
    usr/share/doc/pucklane/copyright
    usr/bin/pucklane-server usr/share/man/man8/pucklane-server.8.gz
    usr/lib/systemd/system/pucklane-server.service usr/share/doc/pucklane/haproxy/pucklane.cfg
    usr/lib/systemd/system/pucklane-server-backup.{service,timer}
  )
  for path in "${required[@]}"; do
    grep -qxF "$path" "$list" || fail "$what has no $path"
  done
  # Only what the game loads and what the desktop and the manual want: no
  # scripts, headers, archives or CMake files.
  local allowed="^($bin/pucklane(-sim)?|usr/bin/pucklane-server"
  allowed+="|usr/lib/systemd/system/pucklane-server(-backup)?\.service"
  allowed+="|usr/lib/systemd/system/pucklane-server-backup\.timer|usr/share/man/man8/pucklane-server\.8\.gz"
  allowed+="|usr/share/doc/pucklane/haproxy/pucklane\.cfg"
  allowed+="|usr/share/pucklane/resources/[^/]+\.(png|jpg|wav|ogg)"
  allowed+="|usr/share/applications/$id\.desktop|usr/share/metainfo/$id\.metainfo\.xml"
  allowed+="|usr/share/icons/hicolor/[^/]+/apps/$id\.(png|svg)"
  allowed+="|usr/share/man/man6/[^/]+\.6\.gz|usr/share/doc/pucklane/(copyright|changelog\.gz))$"
  extra=$(grep -vE "$allowed" "$list" || true)
  if [[ -n $extra ]]; then
    fail "$what holds files it should not:"$'\n'"$extra"
  fi
  ok "$what holds the programs, data, desktop files and manual pages ($(wc -l <"$list") files)"
}

# started_game PROGRAM WHAT: the game draws its board from another folder.
started_game() {
  if python3 tests/packaging/installed_game.py "$1" --shot "$build/package-test-$2.png"; then
    ok "the $2 game found its data"
  else
    fail "the $2 game did not draw its board (last frame: $build/package-test-$2.png)"
  fi
}

# server_units STAGE: the match server's units. The server's exposure in
# systemd-analyze's offline score is at most 2.0; the server, confined as
# far as it can be without systemd as PID 1, plays matches with only the
# system calls and socket families its unit lets through, and the backup
# unit's commands keep the 7 newest backups.
server_units() {
  local units="$1/usr/lib/systemd/system" score
  score=$(systemd-analyze security --offline=true --no-pager "$units/pucklane-server.service" 2>/dev/null |
    sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p')
  if [[ -n $score ]] && awk -v s="$score" 'BEGIN { exit !(s <= 2.0) }'; then
    ok "the server's unit has an exposure of $score"
  else
    fail "the server's unit has an exposure of ${score:-?}, over 2.0"
  fi
  # The confined server's user must reach the staged programs.
  chmod 755 "$work"
  if python3 tests/packaging/confined_server.py "$1/usr/bin/pucklane-server" "$1/usr/bin/pucklane-sim" \
      "$units" >"$work/confined.log" 2>&1; then
    ok "the server confined as its unit plays matches within its system calls; the backups kept are 7"
  else
    cat "$work/confined.log" >&2
    fail "the confined server (above)"
  fi
}

echo "package test: staged installation"
stage="$work/stage"
DESTDIR="$stage" cmake --install "$build" --prefix /usr >"$work/install.log"
(cd "$stage" && find . ! -type d | sed 's|^\./||' | sort) >"$work/staged.txt"
check_listing "$work/staged.txt" usr/bin "the staged installation"

if desktop-file-validate "$stage/usr/share/applications/$id.desktop"; then
  ok "desktop-file-validate accepts the desktop entry"
else
  fail "desktop-file-validate rejects the desktop entry"
fi
if appstreamcli validate --no-net "$stage/usr/share/metainfo/$id.metainfo.xml" >"$work/appstream.log" 2>&1; then
  ok "appstreamcli accepts the metadata"
else
  cat "$work/appstream.log" >&2
  fail "appstreamcli rejects the metadata"
fi

if cmp -s <("$stage/usr/bin/pucklane-sim" --seed 1 --rounds 2 --trace) \
  <("$build/tools/pucklane-sim" --seed 1 --rounds 2 --trace); then
  ok "the staged runner plays the built one's match"
else
  fail "the staged runner's trace differs from the built one's"
fi
started_game "$stage/usr/bin/pucklane" staged
server_units "$stage"

echo "package test: the .deb"
rm -f "$build"/pucklane_*.deb
if ! (cd "$build" && cpack -G DEB) >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  fail "cpack -G DEB failed"
  exit 1
fi
debs=("$build"/pucklane_*.deb)
deb=${debs[0]}
ok "made $(basename "$deb") ($(stat -c %s "$deb") bytes)"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./||' | sort >"$work/deb.txt"
check_listing "$work/deb.txt" usr/games "the .deb"

for field in "Package: pucklane" "Section: games"; do
  dpkg-deb -f "$deb" "${field%%:*}" | grep -qxF "${field#*: }" || fail "the .deb's control has no '$field'"
done
depends=$(dpkg-deb -f "$deb" Depends)
for pkg in fonts-dejavu-core libsdl2-2.0-0 libsdl2-image-2.0-0 libsdl2-ttf-2.0-0 libsdl2-mixer-2.0-0 \
    libplist3 libc6; do
  [[ ", $depends," == *", $pkg"[\ ,]* ]] || fail "the .deb does not depend on $pkg (Depends: $depends)"
done
ok "the .deb depends on: $depends"

if lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1; then
  ok "lintian reports no errors"
  grep '^W:' "$work/lintian.log" || true
else
  grep -E '^[EW]:' "$work/lintian.log" >&2 || cat "$work/lintian.log" >&2
  fail "lintian reports errors"
fi

unpacked="$work/deb"
dpkg-deb -x "$deb" "$unpacked"
# The spoken match's library, when the game was built with it.
if objdump -p "$unpacked/usr/games/pucklane" | grep -q 'NEEDED.*libspeechd'; then
  [[ ", $depends," == *", libspeechd2"[\ ,]* ]] || fail "the .deb does not depend on libspeechd2 (Depends: $depends)"
  ok "the .deb depends on libspeechd2, which the game links"
fi
started_game "$unpacked/usr/games/pucklane" packaged

exit $status
