#!/usr/bin/env bash
# Makes the releases with CPack (packaging/CMakeLists.txt says what each
# holds), in build-release/:
#
#   corvane_VERSION_ARCH.deb     the Debian package: panelhost, navimport, the
#                                Linux gauge modules, the sample data, the docs
#   corvane-fs98-VERSION.zip     for Flight Simulator 98: the three .gau files,
#                                the four sample databases, INSTALL.txt
#   corvane-web-VERSION.zip      the static web cockpit (scripts/web.sh builds it
#                                in build-web/site)
#   SHA256SUMS                   the checksums of the archives made
#
#   bash scripts/package.sh [--require-tested-gauges]
#
# Installs what is missing (scripts/setup.sh; dpkg-dev and file, with which
# CPack reads the programs' library dependencies; lintian; unzip), then builds:
#   build/          the artwork generator the Windows build draws with
#   build-win32/    Corvane.gau, Pelorin.gau, Pelorin2.gau, configured as the
#                   Windows stage (scripts/windows32.sh) configures it
#   build-release/  the Linux programs and modules (configured as build/,
#                   without tests: its objects come from ccache)
# and checks the result: the .gau files in the zip are byte for byte those of
# build-win32/ and, when the Windows stage has run them
# (build-win32/ran.sha256), those it ran (--require-tested-gauges: or fail);
# lintian finds no error in the .deb (its warnings are printed; README.md
# explains the ones left). Exit 0 when every archive wanted was made and
# checked. JOBS sets the build parallelism (default: the number of cores).
set -uo pipefail
. "$(dirname "$0")/lib.sh"
require_tested=""
case "${1:-}" in
  --require-tested-gauges) require_tested=1 ;;
  "") ;;
  *) echo "usage: $0 [--require-tested-gauges]" >&2; exit 2 ;;
esac
jobs="${JOBS:-$(nproc)}"
start=$SECONDS
fail() {
  echo "package: $*" >&2
  exit 1
}

"$root/scripts/setup.sh" || fail "could not install the build's packages"
install_missing dpkg-dev file lintian unzip || fail "could not install dpkg-dev, file, lintian and unzip"

# --- The gauge files for the simulator ---------------------------------------------
if [ ! -f "$root/build/build.ninja" ]; then
  configure_native || fail "cannot configure build/"
fi
cmake --build "$root/build" -j "$jobs" --target gauge_artwork || fail "cannot build the artwork generator in build/"
configure_win32 || fail "cannot configure build-win32/"
gauges=(Corvane Pelorin Pelorin2)
cmake --build "$root/build-win32" -j "$jobs" --target "${gauges[@]}" || fail "cannot build the gauge files in build-win32/"

# --- The static web cockpit -----------------------------------------------------------
# Built by its own script (emscripten, the libraries it builds from Debian's
# source packages), then packed as it lies in build-web/site/.
"$root/scripts/web.sh" || fail "cannot build the static web cockpit (scripts/web.sh)"
web="$root/build-web/site"

# --- The release build -----------------------------------------------------------------
out="$root/build-release"
configure_release -DCORVANE_FS98_GAUGES="$root/build-win32/gauges" -DCORVANE_WEB_SITE="$web" ||
  fail "cannot configure build-release/"
cmake --build "$out" -j "$jobs" || fail "the release build failed"
version="$(cat "$out/version.txt")"

rm -rf "$out"/corvane_*.deb "$out"/corvane-*.zip "$out/SHA256SUMS" "$out/_CPack_Packages"
(cd "$out" && cpack -G DEB && cpack -G ZIP) >"$out/cpack.log" 2>&1 || { tail -n 30 "$out/cpack.log"; fail "cpack failed"; }
deb="$out/corvane_${version}_$(dpkg --print-architecture).deb"
fs98="$out/corvane-fs98-$version.zip"
webzip="$out/corvane-web-$version.zip"
[ -f "$deb" ] || fail "cpack made no $(basename "$deb")"
[ -f "$fs98" ] || fail "cpack made no $(basename "$fs98")"

# --- Checks ---------------------------------------------------------------------------
# The gauge files as the zip holds them.
unpacked="$(mktemp -d)"
trap 'rm -rf "$unpacked"' EXIT
(cd "$unpacked" && unzip -q "$fs98") || fail "cannot unpack $(basename "$fs98")"
for g in "${gauges[@]}"; do
  cmp -s "$unpacked/corvane-fs98/Gauges/$g.gau" "$root/build-win32/gauges/$g.gau" ||
    fail "$g.gau in $(basename "$fs98") is not build-win32/gauges/$g.gau"
done
ran="$root/build-win32/ran.sha256"
if [ -f "$ran" ] && [ "$(grep -c '\.gau$' "$ran")" -eq ${#gauges[@]} ] &&
   (cd "$root/build-win32" && grep '\.gau$' "$ran" | sha256sum --quiet -c - 2>/dev/null); then
  echo "package: the .gau files are the ones the Windows stage ran (build-win32/ran.sha256)"
elif [ -n "$require_tested" ]; then
  fail "the .gau files are not the ones the Windows stage ran: run scripts/windows32.sh"
elif [ -f "$ran" ]; then
  echo "package: WARNING: the .gau files changed since the Windows stage ran them (scripts/windows32.sh runs them)" >&2
else
  echo "package: note: the Windows stage has not run these .gau files (scripts/windows32.sh runs them)"
fi

# lintian: no errors; its findings are listed (the whole explanations in
# lintian.log; README.md explains those that stay).
lintian --info --display-info "$deb" >"$out/lintian.log" 2>&1
lintian_status=$?
errors=$(grep -c '^E: ' "$out/lintian.log")
warnings=$(grep -c '^W: ' "$out/lintian.log")
grep -E '^[EWIPX]: ' "$out/lintian.log" | sed 's/^/  /'
echo "package: lintian: $errors errors, $warnings warnings"
[ "$errors" -eq 0 ] && [ "$lintian_status" -eq 0 ] || fail "lintian found errors in $(basename "$deb") ($out/lintian.log)"

# --- Checksums -------------------------------------------------------------------------
[ -f "$webzip" ] || fail "cpack made no $(basename "$webzip")"
made=("$deb" "$fs98" "$webzip")
(cd "$out" && sha256sum "${made[@]##*/}" > SHA256SUMS)
echo "package: made in $((SECONDS - start)) s, in $out:"
(cd "$out" && ls -l --block-size=K "${made[@]##*/}" SHA256SUMS | awk '{ print "  " $5 "  " $9 }')
