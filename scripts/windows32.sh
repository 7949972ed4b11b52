#!/usr/bin/env bash
# The 32-bit Windows stage: the gauge files the simulator loads, run.
#
#   bash scripts/windows32.sh
#
# Builds what is missing, each in its build tree:
#   build/        the native build's artwork generator (it draws the bitmaps
#                 the Windows build embeds), and the Linux panel host and
#                 modules whose screens are the reference
#   build-win32/  the 32-bit Windows build (cmake/mingw-i686.cmake):
#                 Corvane.gau, Pelorin.gau, Pelorin2.gau, the test gauges and
#                 panelhost.exe
#   the emulated 32-bit PC (tests/windows/vm/build.sh): Debian i386 with Wine
#                 under qemu-system-i386, kept until the packages it is made
#                 of change, in $CORVANE_VM_DIR (default build-vm/; the CI
#                 script keeps it in the user's cache folder, so that a fresh
#                 clone does not make it again)
# then checks the gauge files from the outside (tests/windows/check_modules.sh)
# and plays every scenario with panelhost.exe and the .gau files on that PC,
# comparing every screen with the Linux build's (tests/windows/compare_screens.sh).
# Output ends with "compare_screens: N passed, M failed"; exit 0 when all of
# it passed, and then build-win32/ran.sha256 holds the checksums of the gauge
# files and panelhost.exe it ran (the release checks what it packs against
# them). JOBS sets the build parallelism (default: the number of cores).
set -uo pipefail
. "$(dirname "$0")/lib.sh"
jobs="${JOBS:-$(nproc)}"
# What the scenarios load, and the panel host that plays them.
targets=(Corvane Pelorin Pelorin2 TestGauge X87Probe panelhost)
status=0

fail() {
  echo "=== Windows 32-bit: $*" >&2
  exit 1
}

# The native build: configured as scripts/test.sh configures it when absent.
if [ ! -f "$root/build/build.ninja" ]; then
  configure_native || fail "cannot configure build/"
fi
cmake --build "$root/build" -j "$jobs" --target gauge_artwork "${targets[@]}" ||
  fail "the native build failed"

win="$root/build-win32"
# Configured as the release configures it (scripts/lib.sh), so that the gauge
# files run here are the ones scripts/package.sh packs.
configure_win32 || fail "cannot configure build-win32/"
cmake --build "$win" -j "$jobs" --target "${targets[@]}" || fail "the Windows build failed"

# The record of the files this stage ran, written once all of it passed;
# scripts/package.sh checks the .gau files it packs against it.
rm -f "$win/ran.sha256"
"$root/tests/windows/check_modules.sh" "$win" || status=1
vm="${CORVANE_VM_DIR:-$root/build-vm}"
start=$SECONDS
"$root/tests/windows/vm/build.sh" "$vm" || fail "the emulated machine could not be built"
echo "=== Windows 32-bit: machine ready in $((SECONDS - start)) s"
"$root/tests/windows/compare_screens.sh" "$root/build" "$win" --machine "$vm" || status=1
if [ $status -eq 0 ]; then
  (cd "$win" && sha256sum gauges/Corvane.gau gauges/Pelorin.gau gauges/Pelorin2.gau bin/panelhost.exe > ran.sha256)
fi
exit $status
