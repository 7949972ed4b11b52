#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test three times:
#   build/       the normal build, all tests, among them the browser test of
#                the cockpit (tests/browser: Debian's Chromium driven by
#                playwright-core; both installed here, and then it must run)
#   build-asan/  the same tests with AddressSanitizer and UndefinedBehaviorSanitizer
#   build-x86/   a 32-bit build (cmake/linux-x86.cmake) of the gauge modules,
#                the headless panel host and the tests: the documented 32-bit
#                record layouts and every scenario
#   build-win32/ the Windows build (cmake/mingw-i686.cmake): Corvane.gau,
#                Pelorin.gau, Pelorin2.gau and panelhost.exe; their exports,
#                resources and records checked from the files, and every
#                scenario played under Wine and compared line by line with the
#                normal build, when Wine can run 32-bit programs here (else it
#                says so, and the comparison is played on build-win64/, a
#                64-bit Windows build under a 64-bit Wine)
#   build-fuzz/  last, every fuzz target (fuzz/) for FUZZ_SECONDS (default 30)
#                seconds: libFuzzer with the sanitizers (scripts/fuzz.sh)
# Each stage runs even when an earlier one failed; the exit status is non-zero
# when any failed. The output ends with the fuzz targets' lines (executions,
# crashes, coverage); a failed stage says so when it ends.
# JOBS sets the parallelism (default: the number of cores).
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh" || exit 1
jobs="${JOBS:-$(nproc)}"
failed=()
if "$root/tests/browser/install.sh"; then
  export BROWSER_TEST_REQUIRED=1
else
  failed+=("browser test (install)")
  echo "=== browser test: could not install Chromium or playwright-core" >&2
fi

stage() {
  local name="$1" dir="$2"
  shift 2
  echo "=== $name ($dir)"
  if cmake -S "$root" -B "$dir" -G Ninja "$@" >"$dir.configure.log" 2>&1 \
     && cmake --build "$dir" -j "$jobs"; then
    if ! (cd "$dir" && ctest -j "$jobs" --output-on-failure); then
      failed+=("$name")
      echo "=== $name: tests failed" >&2
    fi
  else
    [ -f "$dir.configure.log" ] && tail -n 30 "$dir.configure.log"
    failed+=("$name (build)")
    echo "=== $name: build failed" >&2
  fi
}

mkdir -p "$root/build" "$root/build-asan" "$root/build-x86"
stage "normal" "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Leaks are checked too, except inside system libraries (scripts/lsan.supp).
ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}" \
LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/scripts/lsan.supp}" \
UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}" \
  stage "sanitizers" "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DCORVANE_SANITIZE=ON -DCORVANE_BENCHMARKS=OFF

# Windows targets: the gauge files, the test gauge the host scenarios load, and
# the panel host. The artwork generator of the normal build draws the bitmaps.
windows_build() {
  local name="$1" dir="$2" toolchain="$3"
  echo "=== $name ($dir)"
  if [ ! -x "$root/build/bin/gauge_artwork" ]; then
    failed+=("$name (build)")
    echo "=== $name: no artwork generator (build/bin/gauge_artwork)" >&2
    return 1
  fi
  if cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
       -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DGAUGE_ARTWORK_TOOL="$root/build/bin/gauge_artwork" \
       -DCORVANE_GTEST_FROM_SOURCE=ON -DCORVANE_COCKPIT=OFF -DCORVANE_BENCHMARKS=OFF -DCORVANE_TOOLS=OFF \
       >"$dir.configure.log" 2>&1 \
     && cmake --build "$dir" -j "$jobs" --target Corvane Pelorin Pelorin2 TestGauge panelhost; then
    return 0
  fi
  [ -f "$dir.configure.log" ] && tail -n 30 "$dir.configure.log"
  failed+=("$name (build)")
  echo "=== $name: build failed" >&2
  return 1
}

# Wine keeps its own Windows folder tree beside the builds, quiet.
export WINEPREFIX="${WINEPREFIX:-$root/build-wine}" WINEDEBUG="${WINEDEBUG:--all}"
if windows_build "Windows" "$root/build-win32" "$root/cmake/mingw-i686.cmake"; then
  "$root/tests/windows/check_modules.sh" "$root/build-win32" || failed+=("Windows (gauge files)")
  if "$root/tests/windows/wine_probe.sh" i686-w64-mingw32 wine; then
    "$root/tests/windows/compare_screens.sh" "$root/build" "$root/build-win32" wine \
      || failed+=("Windows (scenarios under Wine)")
  else
    echo "=== Windows: SKIPPED the 32-bit scenario run: Wine cannot run 32-bit Windows programs on this machine" >&2
    if windows_build "Windows 64-bit" "$root/build-win64" "$root/cmake/mingw-x86_64.cmake"; then
      if "$root/tests/windows/wine_probe.sh" x86_64-w64-mingw32 /usr/lib/wine/wine64; then
        "$root/tests/windows/compare_screens.sh" "$root/build" "$root/build-win64" /usr/lib/wine/wine64 \
          || failed+=("Windows 64-bit (scenarios under Wine)")
      else
        echo "=== Windows 64-bit: SKIPPED too: Wine cannot run 64-bit Windows programs either" >&2
      fi
    fi
  fi
fi

# The importer is built here too: setup.sh installs the 32-bit zlib it needs,
# and its tests then show it reads and writes the same files on 32 bits.
if x86_runner="$("$root/scripts/x86-runner.sh")"; then
  stage "32-bit" "$root/build-x86" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/linux-x86.cmake" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$x86_runner" \
    -DCORVANE_GTEST_FROM_SOURCE=ON -DCORVANE_COCKPIT=OFF -DCORVANE_BENCHMARKS=OFF -DCORVANE_TOOLS=ON
else
  echo "=== 32-bit: this machine cannot run 32-bit programs (no kernel support, no qemu-i386)" >&2
  failed+=("32-bit (cannot run)")
fi

echo "=== fuzzing (build-fuzz)"
if ! "$root/scripts/fuzz.sh" --seconds "${FUZZ_SECONDS:-30}"; then
  failed+=("fuzzing")
  echo "=== fuzzing: a target failed" >&2
fi

[ ${#failed[@]} -eq 0 ]
