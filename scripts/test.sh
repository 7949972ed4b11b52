#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test three times:
#   build/       the normal build, all tests
#   build-asan/  the same tests with AddressSanitizer and UndefinedBehaviorSanitizer
#   build-x86/   a 32-bit build (cmake/linux-x86.cmake) of the gauge modules,
#                the headless panel host and the tests: the documented 32-bit
#                record layouts and every scenario
# Each stage runs even when an earlier one failed; the exit status is non-zero
# when any failed. Nothing is printed after the last ctest run, so the output
# ends with ctest's own summary; a failed stage says so when it ends.
# JOBS sets the parallelism (default: the number of cores).
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh" || exit 1
jobs="${JOBS:-$(nproc)}"
failed=()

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
if x86_runner="$("$root/scripts/x86-runner.sh")"; then
  stage "32-bit" "$root/build-x86" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/linux-x86.cmake" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$x86_runner" \
    -DCORVANE_GTEST_FROM_SOURCE=ON -DCORVANE_COCKPIT=OFF -DCORVANE_BENCHMARKS=OFF
else
  echo "=== 32-bit: this machine cannot run 32-bit programs (no kernel support, no qemu-i386)" >&2
  failed+=("32-bit (cannot run)")
fi

[ ${#failed[@]} -eq 0 ]
