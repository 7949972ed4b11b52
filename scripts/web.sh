#!/usr/bin/env bash
# The web build: both gauges and the panel host in WebAssembly, with Debian's
# emscripten.
#
#   bash scripts/web.sh [--check]
#
# Installs what is missing (emscripten, whose JavaScript tools run on Debian's
# node and node-acorn; and what the native build needs), then builds:
#   build/        the native build-time programs (gauge_artwork draws the
#                 bitmaps, gauge_embed packs them, gauge_wasm puts them into
#                 the WebAssembly modules and lists what the panel host
#                 exports to them), configured as scripts/test.sh does when
#                 absent
#   the libraries emscripten's own cache lacks (pugixml, zlib, libpng,
#                 nlohmann-json), built with emscripten from Debian's source
#                 packages (deb-src is enabled for them when apt has none) and
#                 kept in $CORVANE_WEB_LIBS_CACHE (default
#                 ~/.cache/corvane/web-libs/), one folder per set of source
#                 versions apt offers and emscripten version; built again
#                 when that folder is absent
#   build-web/    the web build (cmake/web.cmake): gauges/Corvane.wasm,
#                 Pelorin.wasm, Pelorin2.wasm (side modules) and the test
#                 gauges; bin/panelhost.js + .wasm, the panel host as a main
#                 module that runs under Node; bin/corvane-cockpit.js + .wasm,
#                 the cockpit as a main module for the static site's Worker
#   build-web/site/  the static web cockpit: static files only, for any web
#                 host or a file server on a laptop; its size is printed
# With --check it builds the native panel host and gauges too and plays every
# scenario script on both builds, comparing every screen
# (tests/web/compare_screens.sh); its output ends with
# "compare_screens: N passed, M failed". Exit 0 when all of it passed.
# JOBS sets the build parallelism (default: the number of cores).
set -uo pipefail
. "$(dirname "$0")/lib.sh"
jobs="${JOBS:-$(nproc)}"
check=0
case "${1:-}" in
  "") ;;
  --check) check=1 ;;
  *) echo "usage: $0 [--check]" >&2; exit 2 ;;
esac

fail() {
  echo "=== web: $*" >&2
  exit 1
}

# --- packages ------------------------------------------------------------------
# The native build (its configuration as scripts/test.sh makes it), dpkg-dev
# to unpack source packages, and emscripten.
install_missing "${NATIVE_PACKAGES[@]}" dpkg-dev emscripten node-acorn || fail "cannot install the build's packages"
# emscripten's JavaScript optimizer needs Debian's acorn, also when the node
# on the PATH is not Debian's.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

# --- third-party libraries from Debian's source packages ------------------------
# Source package, and how it is built into PREFIX from its unpacked folder.
sources=(pugixml zlib libpng1.6 nlohmann-json3)

build_library() {   # build_library PACKAGE SOURCE_DIR PREFIX SCRATCH
  local package="$1" src="$2" prefix="$3" scratch="$4"
  case "$package" in
    zlib)
      # Its CMake file wants Windows files the Debian tarball leaves out.
      (cd "$src" && CFLAGS="-O2 -fPIC" emconfigure ./configure --static --prefix="$prefix" &&
         emmake make -j "$jobs" install) ;;
    libpng1.6)
      emcmake cmake -S "$src" -B "$scratch/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
        -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DPNG_HARDWARE_OPTIMIZATIONS=OFF \
        -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=ON &&
        ninja -C "$scratch/build" -j "$jobs" install ;;
    pugixml)
      emcmake cmake -S "$src" -B "$scratch/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_POSITION_INDEPENDENT_CODE=ON -DCMAKE_CXX_FLAGS=-fexceptions \
        -DBUILD_SHARED_LIBS=OFF -DPUGIXML_BUILD_TESTS=OFF &&
        ninja -C "$scratch/build" -j "$jobs" install ;;
    nlohmann-json3)
      # Headers only; installed with its CMake package file.
      emcmake cmake -S "$src" -B "$scratch/build" -G Ninja -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DJSON_BuildTests=OFF &&
        ninja -C "$scratch/build" install ;;
  esac
}

# deb-src entries beside each deb entry of the system's sources, when apt
# knows no source packages yet.
has_sources() { apt-cache showsrc --only-source pugixml 2>/dev/null | grep -q '^Version:'; }
enable_sources() {
  has_sources && return 0
  apt_update
  has_sources && return 0
  echo "=== web: enabling Debian's source packages (deb-src)"
  local f deb822="" one_line=""
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && [ "$f" != /etc/apt/sources.list.d/corvane-deb-src.sources ] || continue
    deb822+="$(sed 's/^Types:.*/Types: deb-src/' "$f")"$'\n\n'
  done
  [ -f /etc/apt/sources.list ] && one_line="$(sed -n 's/^deb /deb-src /p' /etc/apt/sources.list)"
  [ -n "$deb822" ] && printf '%s' "$deb822" | as_root tee /etc/apt/sources.list.d/corvane-deb-src.sources >/dev/null
  [ -n "$one_line" ] && printf '%s\n' "$one_line" | as_root tee /etc/apt/sources.list.d/corvane-deb-src.list >/dev/null
  apt_lists_changed
  apt_update
  has_sources || fail "apt offers no source packages"
}

# Versions of a source package apt offers, newest first.
source_versions() {
  apt-cache showsrc --only-source "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -u -r -V
}

emscripten_version="$(dpkg-query -W -f '${Version}' emscripten)"
enable_sources
key="emscripten-$emscripten_version"
for p in "${sources[@]}"; do
  v="$(source_versions "$p" | head -n 1)"
  [ -n "$v" ] || fail "apt offers no source package $p"
  key="$key+$p-${v#*:}"
done
libs_cache="${CORVANE_WEB_LIBS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/corvane/web-libs}"
libs="$libs_cache/$key"
if [ ! -f "$libs/SOURCES" ]; then
  start=$SECONDS
  echo "=== web: building ${sources[*]} for WebAssembly from Debian's source packages"
  scratch="$(mktemp -d)"
  trap 'rm -rf "$scratch"' EXIT
  prefix="$libs.partial"
  rm -rf "$prefix"
  mkdir -p "$prefix"
  for p in "${sources[@]}"; do
    # The newest version first; an archive may list a version (a security
    # update) whose files it does not serve.
    fetched=""
    for v in $(source_versions "$p"); do
      mkdir -p "$scratch/$p"
      if (cd "$scratch/$p" && apt-get source -q --download-only "$p=$v" >"$scratch/$p.log" 2>&1); then
        fetched="$v"
        break
      fi
      rm -rf "$scratch/$p"
    done
    [ -n "$fetched" ] || { cat "$scratch/$p.log"; fail "cannot download the source package $p"; }
    (cd "$scratch/$p" && dpkg-source -x ./*.dsc src >/dev/null 2>&1) || fail "cannot unpack $p $fetched"
    build_library "$p" "$scratch/$p/src" "$prefix" "$scratch/$p" >"$scratch/$p.build.log" 2>&1 ||
      { tail -n 30 "$scratch/$p.build.log"; fail "cannot build $p $fetched"; }
    echo "$p $fetched" >> "$prefix/SOURCES"
  done
  rm -rf "$libs"
  mv "$prefix" "$libs"
  echo "=== web: libraries built in $((SECONDS - start)) s into $libs"
fi
sed 's/^/=== web: from source package /' "$libs/SOURCES"

# --- the native build-time programs ----------------------------------------------
if [ ! -f "$root/build/build.ninja" ]; then
  configure_native || fail "cannot configure build/"
fi
native_targets=(gauge_artwork gauge_embed gauge_wasm)
# What tests/web/compare_screens.sh plays on the native side.
[ $check -eq 1 ] && native_targets+=(panelhost Corvane Pelorin Pelorin2 testgauges X87Probe)
cmake --build "$root/build" -j "$jobs" --target "${native_targets[@]}" || fail "the native build failed"

# --- build-web/ ------------------------------------------------------------------
web="$root/build-web"
start=$SECONDS
configure_build "$web" -DCMAKE_TOOLCHAIN_FILE=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v node)" -DCMAKE_BUILD_TYPE=Release \
  -DBUILD_TESTING=OFF -DCORVANE_COCKPIT=ON -DCORVANE_BENCHMARKS=OFF \
  -DGAUGE_ARTWORK_TOOL="$root/build/bin/gauge_artwork" \
  -DGAUGE_EMBED_TOOL="$root/build/bin/gauge_embed" \
  -DGAUGE_WASM_TOOL="$root/build/bin/gauge_wasm" \
  -DCORVANE_WEB_LIBS="$libs" || fail "cannot configure build-web/"
cmake --build "$web" -j "$jobs" || fail "the web build failed"
echo "=== web: build-web/ built in $((SECONDS - start)) s"

# --- the site ----------------------------------------------------------------------
# The build lays it out (target cockpit_site): static files only. Its size,
# as a web host sends it (each file compressed with gzip -9).
site="$web/site"
[ -f "$site/static-site.json" ] || fail "no static site in $site"
raw=0 packed=0 count=0
while IFS= read -r -d '' f; do
  raw=$((raw + $(stat -c %s "$f")))
  packed=$((packed + $(gzip -9 -c "$f" | wc -c)))
  count=$((count + 1))
done < <(find "$site" -type f -print0)
echo "=== web: the static cockpit in $site: $count files, $((raw / 1024)) KiB, $((packed / 1024)) KiB gzip-compressed"
echo "=== web: serve it with any static file server, e.g. python3 -m http.server -d $site 8000"

if [ $check -eq 1 ]; then
  "$root/tests/web/compare_screens.sh" "$root/build" "$web" || exit 1
fi
exit 0
