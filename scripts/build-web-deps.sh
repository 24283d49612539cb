#!/usr/bin/env bash
# Builds the C libraries of the browser build (SDL2, freetype, SDL2_ttf,
# SDL2_image, SDL2_mixer, libplist) for emscripten, static, from Debian's own source
# packages, into a prefix outside the work tree.
#
#   scripts/build-web-deps.sh [PREFIX]
#
# PREFIX defaults to $PUCKLANE_WEB_PREFIX or ~/.cache/pucklane-web/prefix-KEY
# (KEY: a hash of these recipes, see web/env.sh);
# sources, build trees, logs and emscripten's cache live in
# $PUCKLANE_WEB_CACHE (~/.cache/pucklane-web). A library whose stamp matches
# its source version and recipe is skipped, so a second run takes seconds.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")

case "${1:-}" in
  -h | --help)
    sed -n '2,12p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
    exit 0
    ;;
esac
if [[ -n "${1:-}" ]]; then
  PUCKLANE_WEB_PREFIX=$1
fi
# shellcheck source=scripts/web/env.sh
source "$here/web/env.sh"
mkdir -p "$PUCKLANE_WEB_PREFIX" "$PUCKLANE_WEB_CACHE"
prefix=$(cd "$PUCKLANE_WEB_PREFIX" && pwd)
cache=$(cd "$PUCKLANE_WEB_CACHE" && pwd)
logs="$cache/logs"
mkdir -p "$logs" "$prefix/.stamps"

say() { echo "web-deps: $*" >&2; }
die() {
  echo "web-deps: error: $*" >&2
  exit 1
}

# Two builds sharing the cache (two work trees, say) must not
# unpack or install over each other.
exec 9>"$cache/.lock"
if ! flock -n 9; then
  say "waiting for another build using $cache"
  flock 9
fi

now() { echo "${EPOCHREALTIME/,/.}"; }
elapsed() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }'; }
t_start=$(now)

# --- packages -----------------------------------------------------------------
# install-deps.sh only runs when a tool is missing: it checks Debian package
# names, and a node from elsewhere brings its own npm that conflicts with
# Debian's npm package.
missing=()
for tool in emcc emcmake emconfigure emmake node npm chromium dpkg-source pyftsubset brotli \
  autoreconf libtoolize automake cmake make pkg-config python3 flock; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if ((${#missing[@]})); then
  say "missing ${missing[*]}: running scripts/install-deps.sh --web"
  bash "$root/scripts/install-deps.sh" --web ||
    die "installing the web packages failed (see above); if apt reports that nodejs conflicts with npm, this node already ships npm: install the other packages of install-deps.sh's web list by hand"
fi

pucklane_web_emscripten_setup
pucklane_web_pkgconfig_env "$prefix"
emver=$(cat /usr/share/emscripten/emscripten-version.txt)
jobs=$(nproc)

# --- Debian sources -----------------------------------------------------------
# A private apt state: deb-src entries derived from the machine's own apt
# sources (so no archive is named here), lists and cache in folders of ours.
aptdir="$cache/apt"
mkdir -p "$aptdir/sources.list.d" "$aptdir/lists/partial" "$aptdir/cache/archives/partial"
apt_opts=(
  -o "Dir::Etc::SourceList=/dev/null"
  -o "Dir::Etc::SourceParts=$aptdir/sources.list.d"
  -o "Dir::State::Lists=$aptdir/lists"
  -o "Dir::Cache=$aptdir/cache"
)
if [[ $(id -u) -eq 0 ]]; then
  # Our folders are not readable by apt's sandbox user; say so once, quietly.
  apt_opts+=(-o "APT::Sandbox::User=root")
fi

deb_src_lines() {
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [[ -f $f ]] || continue
    awk 'BEGIN { RS = ""; FS = "\n" }
      {
        types = ""; uris = ""; suites = ""; comps = ""; signed = ""; enabled = "yes"
        for (i = 1; i <= NF; i++) {
          line = $i
          if (line ~ /^[ \t]*#/ || !match(line, /^[A-Za-z-]+:/)) continue
          key = tolower(substr(line, 1, RLENGTH - 1))
          val = substr(line, RLENGTH + 1)
          gsub(/^[ \t]+|[ \t]+$/, "", val)
          if (key == "types") types = val
          else if (key == "uris") uris = val
          else if (key == "suites") suites = val
          else if (key == "components") comps = val
          else if (key == "signed-by") signed = val
          else if (key == "enabled") enabled = tolower(val)
        }
        if (enabled == "no" || (" " types " ") !~ /[ \t]deb[ \t]/) next
        opt = (signed ~ /^\//) ? " [signed-by=" signed "]" : ""
        nu = split(uris, u, /[ \t]+/)
        ns = split(suites, s, /[ \t]+/)
        for (a = 1; a <= nu; a++)
          for (b = 1; b <= ns; b++)
            print "deb-src" opt " " u[a] " " s[b] " " comps
      }' "$f"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f $f ]] || continue
    sed -n -E 's/^[[:space:]]*deb[[:space:]]+/deb-src /p' "$f"
  done
}

src_list="$aptdir/sources.list.d/pucklane-web-src.list"
new_list=$(deb_src_lines | sort -u)
[[ -n $new_list ]] || die "no 'deb' entries found in /etc/apt/sources.list or /etc/apt/sources.list.d/"
lists_fresh=0
if [[ -f $src_list && "$(cat "$src_list")" == "$new_list" ]] &&
  [[ -n "$(find "$aptdir/lists" -maxdepth 1 -name '*Sources*' -mmin -1440 -print -quit)" ]]; then
  lists_fresh=1
fi
if ((!lists_fresh)); then
  printf '%s\n' "$new_list" >"$src_list"
  say "updating the source package lists (private apt state in $aptdir)"
  if ! apt-get "${apt_opts[@]}" -q update >"$logs/apt-update.log" 2>&1; then
    say "warning: apt-get update reported errors (see $logs/apt-update.log); using the lists it has"
  fi
fi

# Prints the version apt-get source would fetch for a source package.
src_version() {
  local pkg=$1 dsc
  dsc=$(apt-get "${apt_opts[@]}" source --only-source --print-uris "$pkg" 2>/dev/null |
    grep -o "[[:space:]]${pkg}_[^[:space:]]*\.dsc" | head -n 1 | tr -d '[:space:]') || true
  [[ -n $dsc ]] || die "no Debian source package '$pkg' in the lists (see $logs/apt-update.log)"
  dsc=${dsc#"${pkg}_"}
  echo "${dsc%.dsc}"
}

# Unpacks a source package once (Debian's patches applied) and prints its tree.
fetch_src() {
  local pkg=$1 ver=$2
  local dest="$cache/src/${pkg}_${ver}"
  if [[ ! -f "$dest/.complete" ]]; then
    say "fetching Debian source $pkg $ver"
    rm -rf "$dest" "$dest.tmp"
    mkdir -p "$dest.tmp"
    (cd "$dest.tmp" && apt-get "${apt_opts[@]}" -q source --only-source "$pkg=$ver") \
      >"$logs/$pkg-source.log" 2>&1 ||
      die "apt-get source $pkg=$ver failed (see $logs/$pkg-source.log)"
    local tree
    tree=$(find "$dest.tmp" -mindepth 1 -maxdepth 1 -type d | head -n 1)
    [[ -n $tree ]] || die "apt-get source $pkg left no source tree (see $logs/$pkg-source.log)"
    mkdir -p "$dest"
    mv "$tree" "$dest/tree"
    rm -rf "$dest.tmp"
    touch "$dest/.complete"
  fi
  echo "$dest/tree"
}

# --- recipes ------------------------------------------------------------------
# Each build_<lib> gets the source tree and a fresh build folder and installs
# into $prefix. Its stamp covers the source version, emscripten, the recipe's
# own text and the stamps of what it builds against.

# MinSizeRel (-Os): the libraries only feed WebGL and rasterise glyphs, and
# -Os makes the page's .wasm about 10% smaller gzipped than Release's -O3.
cmake_common=(
  -DCMAKE_BUILD_TYPE=MinSizeRel
  "-DCMAKE_INSTALL_PREFIX=$prefix"
  "-DCMAKE_PREFIX_PATH=$prefix"
  "-DCMAKE_FIND_ROOT_PATH=$prefix"
  -DBUILD_SHARED_LIBS=OFF
)

cmake_build() {
  local src=$1 build=$2
  shift 2
  emcmake cmake -S "$src" -B "$build" "${cmake_common[@]}" "$@"
  cmake --build "$build" -j "$jobs"
  cmake --install "$build"
}

sdl2_seed="$here/web/sdl2-seed.cmake"

build_sdl2() {
  local seed=()
  # The seed holds the results of SDL's ~320 configure link checks from an
  # earlier run; without it configure alone takes about seven minutes.
  [[ -f $sdl2_seed ]] && seed=(-C "$sdl2_seed")
  # Subsystems and drivers a page has no use for stay out of it; so do YUV
  # textures, RLE and palette surfaces and 16-bit targets, which the game
  # never makes (a blit between other formats still works, more slowly).
  cmake_build "$1" "$2" "${seed[@]}" \
    -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_CCACHE=OFF \
    -DSDL2_DISABLE_UNINSTALL=ON \
    -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_JOYSTICK=OFF -DSDL_SENSOR=OFF \
    -DSDL_POWER=OFF -DSDL_LOCALE=OFF -DSDL_MISC=OFF -DSDL_VIRTUAL_JOYSTICK=OFF \
    -DSDL_DISKAUDIO=OFF -DSDL_DUMMYAUDIO=OFF -DSDL_DUMMYVIDEO=OFF -DSDL_OFFSCREEN=OFF \
    "-DCMAKE_C_FLAGS=-DSDL_HAVE_YUV=0 -DSDL_HAVE_RLE=0 -DSDL_HAVE_BLIT_0=0 -DSDL_HAVE_BLIT_1=0 -DSDL_HAVE_BLIT_N_RGB565=0"
}

build_freetype() {
  # Built in a copy whose module list is ours (web/ftmodule.h): TrueType
  # only, so the linker leaves the other drivers out; so do the options for
  # compressed, Mac, variable, colour, SVG and bitmap fonts.
  cp -a "$1/." "$2/src-copy/"
  local config="$2/src-copy/include/freetype/config"
  cp "$here/web/ftmodule.h" "$config/ftmodule.h"
  local opt
  for opt in FT_CONFIG_OPTION_USE_LZW FT_CONFIG_OPTION_USE_ZLIB FT_CONFIG_OPTION_POSTSCRIPT_NAMES \
    FT_CONFIG_OPTION_ADOBE_GLYPH_LIST FT_CONFIG_OPTION_MAC_FONTS \
    FT_CONFIG_OPTION_GUESSING_EMBEDDED_RFORK FT_CONFIG_OPTION_INCREMENTAL FT_CONFIG_OPTION_SVG \
    TT_CONFIG_OPTION_EMBEDDED_BITMAPS TT_CONFIG_OPTION_COLOR_LAYERS \
    TT_CONFIG_OPTION_POSTSCRIPT_NAMES TT_CONFIG_OPTION_GX_VAR_SUPPORT TT_CONFIG_OPTION_BDF; do
    grep -q "^#define $opt\$" "$config/ftoption.h" || { echo "freetype: no option $opt to turn off" >&2; return 1; }
    sed -i "s|^#define $opt\$|/* #undef $opt */|" "$config/ftoption.h"
  done
  cmake_build "$2/src-copy" "$2/build" \
    -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
}

build_sdl2_ttf() {
  cmake_build "$1" "$2" \
    -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF
}

build_sdl2_image() {
  # stb decodes PNG and JPEG, so no libpng or libjpeg; formats the game
  # doesn't use stay out of the page (IMG_Load links in every enabled decoder).
  cmake_build "$1" "$2" \
    -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_DEPS_SHARED=OFF \
    -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_TESTS=OFF \
    -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_BMP=ON \
    -DSDL2IMAGE_JPG=ON -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_GIF=OFF -DSDL2IMAGE_JXL=OFF \
    -DSDL2IMAGE_LBM=OFF -DSDL2IMAGE_PCX=OFF -DSDL2IMAGE_PNM=OFF -DSDL2IMAGE_QOI=OFF \
    -DSDL2IMAGE_SVG=OFF -DSDL2IMAGE_TGA=OFF -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF \
    -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF -DSDL2IMAGE_XV=OFF
  # Its installed config still calls find_dependency(PNG) and (JPEG) and puts
  # its own folder on CMAKE_MODULE_PATH for that; answer with empty targets.
  local cfgdir
  cfgdir=$(dirname "$(find "$prefix" -name 'SDL2_imageConfig.cmake' -print -quit)")
  [[ -d $cfgdir ]] || die "SDL2_image installed no SDL2_imageConfig.cmake"
  cp "$here/web/FindPNG.cmake" "$here/web/FindJPEG.cmake" "$cfgdir/"
}

build_sdl2_mixer() {
  # The game's sounds are WAV files, loaded as chunks by SDL's own WAV
  # loader: every music decoder stays out of the page, streamed WAV too
  # (its tag reader would bring in libc's iconv and its tables).
  cmake_build "$1" "$2" \
    -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_DEPS_SHARED=OFF -DSDL2MIXER_SAMPLES=OFF \
    -DSDL2MIXER_WAVE=OFF \
    -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MIDI=OFF \
    -DSDL2MIXER_MP3=OFF -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS=OFF
}

build_libplist() {
  # Autotools build in a copy, since autoreconf writes into the tree.
  cp -a "$1/." "$2/"
  cd "$2"
  autoreconf -fi
  # AX_PTHREAD gives clang -pthread, which makes emcc build for shared memory
  # and clash with the single-threaded game; libplist only needs pthread_once,
  # which emscripten's libc has without threads. Telling it the compiler is
  # not clang makes it keep the flags given here.
  emconfigure ./configure --host=wasm32-unknown-emscripten --prefix="$prefix" \
    --without-cython --enable-static --disable-shared \
    PTHREAD_CFLAGS=" " PTHREAD_LIBS="-lpthread" ax_cv_PTHREAD_CLANG=no \
    CFLAGS="-Os" CXXFLAGS="-Os"
  grep -q '^GLOBAL_CFLAGS.*-pthread' src/Makefile && { echo "libplist: -pthread crept into its flags" >&2; return 1; }
  # Only the library (libcnary is its internal helper); tools and tests are
  # not needed in the browser.
  emmake make -j "$jobs" SUBDIRS="libcnary src include"
  emmake make install SUBDIRS="libcnary src include"
}

libs=(sdl2 freetype sdl2_ttf sdl2_image sdl2_mixer libplist)
declare -A pkg_of=(
  [sdl2]=libsdl2 [freetype]=freetype [sdl2_ttf]=libsdl2-ttf
  [sdl2_image]=libsdl2-image [sdl2_mixer]=libsdl2-mixer [libplist]=libplist
)
declare -A deps_of=(
  [sdl2]="" [freetype]="" [sdl2_ttf]="sdl2 freetype"
  [sdl2_image]="sdl2" [sdl2_mixer]="sdl2" [libplist]=""
)
declare -A extra_of=(
  [sdl2]="$sdl2_seed" [freetype]="$here/web/ftmodule.h" [sdl2_image]="$here/web/FindPNG.cmake $here/web/FindJPEG.cmake"
)
declare -A key_of=()
declare -A time_of=()

recipe_key() {
  local lib=$1 ver=$2 d f
  {
    echo "$ver $emver"
    declare -f "build_$lib" cmake_build
    printf '%s\n' "${cmake_common[@]}"
    for f in ${extra_of[$lib]:-}; do
      if [[ -f $f ]]; then cat "$f"; fi
    done
    for d in ${deps_of[$lib]}; do echo "${key_of[$d]}"; done
  } | sha256sum | cut -c1-16
}

for lib in "${libs[@]}"; do
  pkg=${pkg_of[$lib]}
  ver=$(src_version "$pkg")
  key_of[$lib]=$(recipe_key "$lib" "$ver")
  stamp="$prefix/.stamps/$lib"
  want="$pkg $ver ${key_of[$lib]}"
  if [[ -f $stamp && "$(cat "$stamp")" == "$want" ]]; then
    say "$lib: up to date ($pkg $ver)"
    continue
  fi
  src=$(fetch_src "$pkg" "$ver")
  build="$cache/build/$lib"
  rm -rf "$build" "$stamp"
  mkdir -p "$build"
  say "$lib: building $pkg $ver (log: $logs/$lib.log)"
  t0=$(now)
  # Not under `if`: there bash would ignore set -e inside the recipe, and a
  # failed step could pass for success.
  set +e
  (
    set -e
    "build_$lib" "$src" "$build"
  ) >"$logs/$lib.log" 2>&1
  rc=$?
  set -e
  if ((rc != 0)); then
    tail -n 30 "$logs/$lib.log" >&2
    die "$lib failed to build; full log: $logs/$lib.log"
  fi
  time_of[$lib]=$(elapsed "$t0")
  echo "$want" >"$stamp"
  say "$lib: done in ${time_of[$lib]} s"
done

total=$(elapsed "$t_start")
{
  echo "# $(date -u +%FT%TZ) emscripten $emver"
  for lib in "${libs[@]}"; do
    [[ -n ${time_of[$lib]:-} ]] && echo "$lib ${time_of[$lib]} s"
  done
  echo "total $total s"
} >>"$logs/timings.txt"
say "prefix ready: $prefix (total ${total} s)"
