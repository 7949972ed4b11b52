# What the project's scripts share: installing the Debian packages they need,
# and configuring a build tree. Sourced, never run:
#
#   . "$(dirname "$0")/lib.sh"          # from scripts/; adjust from elsewhere
#
# It sets
#   root                  the checkout (the folder above scripts/)
#   NATIVE_PACKAGES       the Debian packages of the normal build and its tests
#   BUILD_PACKAGES        and those of every build and test of scripts/test.sh
#   CCACHE_BASEDIR, CCACHE_NOHASHDIR
#                         paths below the checkout hash alike for ccache from
#                         any clone and any build tree (so a second clone, or
#                         build-release/ beside build/, compiles little)
# and defines
#   as_root CMD...        runs CMD as root (directly, or through sudo)
#   install_missing [--with-recommends] PACKAGE...
#                         installs those of the packages that are not
#                         installed, with apt-get, and nothing when all are;
#                         the package lists are updated once per script, when
#                         something is to be installed
#   apt_update            updates the package lists, once per script
#   apt_lists_changed     the next install or apt_update updates the package
#                         lists again (after adding an architecture or a source)
#   configure_build DIR CMAKE-ARG...
#                         configures DIR from the checkout with Ninja, its
#                         compilers through ccache when ccache is installed
#                         (setup.sh installs it; it may not be there yet when
#                         this file is sourced); cmake's output goes to
#                         DIR.configure.log, whose end is printed when it
#                         fails (status 1)
#   configure_native [DIR]   the normal build (default build/): NATIVE_ARGS
#   configure_win32       the Windows build build-win32/: WIN32_ARGS, with
#                         the artwork generator of build/ (build it first)
#   configure_release     the build the Debian package is made of,
#                         build-release/: RELEASE_ARGS and the arguments given
# The configurations themselves are NATIVE_ARGS, WIN32_ARGS and RELEASE_ARGS, so that
# every script that builds the same tree builds it the same way: the gauge
# files the Windows stage runs are the ones the release packs.

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# The packages of the normal build, its programs and tests (web.sh builds
# its build-time tools with them).
NATIVE_PACKAGES=(
  cmake ninja-build ccache g++ pkg-config git
  libgtest-dev googletest libbenchmark-dev
  libfreetype-dev libfontconfig1-dev libpng-dev zlib1g-dev
  libcpp-httplib-dev nlohmann-json3-dev libpugixml-dev libcli11-dev
  fonts-ocr-a fonts-liberation
)
# Everything setup.sh installs for the builds and tests of scripts/test.sh:
# also the 32-bit build's compiler and zlib, and flightgear-data-base, the
# world's navigation data that the world data tests import (tests/world);
# without it they could only skip.
BUILD_PACKAGES=("${NATIVE_PACKAGES[@]}" g++-multilib lib32z1-dev flightgear-data-base)

export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

_corvane_apt_updated=""
apt_lists_changed() { _corvane_apt_updated=""; }
apt_update() {
  [ -n "$_corvane_apt_updated" ] && return 0
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q || return 1
  _corvane_apt_updated=1
}

install_missing() {
  local recommends=--no-install-recommends
  if [ "${1:-}" = --with-recommends ]; then recommends=""; shift; fi
  local missing=() p
  for p in "$@"; do
    # dpkg -s also answers for a package removed with its configuration left.
    [ "$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null)" = installed ] || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "$(basename "$0"): installing ${missing[*]}"
  apt_update || return 1
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q $recommends "${missing[@]}"
}

configure_build() {
  local dir="$1" launcher=()
  shift
  command -v ccache >/dev/null 2>&1 &&
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  mkdir -p "$dir"
  if ! cmake -S "$root" -B "$dir" -G Ninja "${launcher[@]}" "$@" >"$dir.configure.log" 2>&1; then
    tail -n 30 "$dir.configure.log" >&2
    echo "cannot configure $dir (whole output in $dir.configure.log)" >&2
    return 1
  fi
}

# The normal build: what scripts/test.sh tests, run.sh serves and the
# release is built like (build-release/ adds only what leaves things out of
# it, so its objects are the same and come from ccache).
NATIVE_ARGS=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
configure_native() { configure_build "${1:-$root/build}" "${NATIVE_ARGS[@]}"; }

# The 32-bit Windows build (cmake/mingw-i686.cmake): its bitmaps are drawn by
# the native build's generator.
WIN32_ARGS=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake"
            -DGAUGE_ARTWORK_TOOL="$root/build/bin/gauge_artwork"
            -DCORVANE_GTEST_FROM_SOURCE=ON -DCORVANE_COCKPIT=OFF -DCORVANE_BENCHMARKS=OFF -DCORVANE_TOOLS=OFF)
configure_win32() { configure_build "$root/build-win32" "${WIN32_ARGS[@]}"; }

# The release: the normal build without its tests and benchmarks. Nothing
# else differs, so every object is the normal build's, from ccache; the
# package strips the programs (CPack), and the installed panel host finds
# its files at run time, so no installation path is compiled in.
RELEASE_ARGS=("${NATIVE_ARGS[@]}" -DBUILD_TESTING=OFF -DCORVANE_BENCHMARKS=OFF)
configure_release() { configure_build "$root/build-release" "${RELEASE_ARGS[@]}" "$@"; }
