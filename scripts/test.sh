#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test three times:
#   build/       the normal build, all tests, among them the browser test of
#                the cockpit (tests/browser: Debian's Chromium driven by
#                playwright-core; both installed here, and then it must run)
#   build-asan/  the same tests with AddressSanitizer and UndefinedBehaviorSanitizer
#                (float-to-integer overflow included)
#   build-tsan/  ThreadSanitizer over the tests that start threads (label
#                "threads": the cockpit's server and routes, the FlightGear
#                link against a fake FlightGear, the browser test's server,
#                the kill test's server); only their programs are built
#   build-x86/   a 32-bit build (cmake/linux-x86.cmake) of the gauge modules,
#                the headless panel host and the tests: the documented 32-bit
#                record layouts and every scenario
#   build-web/   the web build (scripts/web.sh --check): both gauges and the
#                panel host in WebAssembly, every scenario played with them
#                and compared screen for screen with the normal build; then
#                the static cockpit (build-web/site) in Chromium under a plain
#                static file server: the browser test's flows, and what only
#                the site does (storage, offline; tests/browser)
#   build-win32/ the Windows build (cmake/mingw-i686.cmake): Corvane.gau,
#                Pelorin.gau, Pelorin2.gau and panelhost.exe; their exports,
#                resources and records checked from the files, and every
#                scenario played with them under Wine in an emulated 32-bit PC
#                (build-vm/) and compared line by line with the normal build
#                (scripts/windows32.sh)
#   build-release/  the releases (scripts/package.sh: the Debian package and
#                the simulator's zip, whose .gau files must be the ones the
#                Windows stage ran; lintian finds no error), and the package
#                installed, run and removed in a clean Debian 12 root
#                (tests/package/clean_root.sh)
#   FlightGear   the flight management gauge flies the c172p off Honolulu in
#                FlightGear under xvfb-run (scripts/flightgear-flight.sh, on
#                build/; it installs FlightGear and Xvfb, and a FlightGear
#                that cannot start fails the stage)
#   build-fuzz/  last, every fuzz target (fuzz/) for FUZZ_SECONDS (default 30)
#                seconds: libFuzzer with the sanitizers (scripts/fuzz.sh)
# Each stage runs even when an earlier one failed; the exit status is non-zero
# when any failed. A failed stage says so when it ends; each stage's output is
# also kept in build-logs/STAGE.log, and the output ends with the last lines
# of every failed stage's log (where the reason usually is, even when only
# the end of the output is seen) and one line counting the stages, "stages:
# N passed, M failed"; each stage of a build says how long it took.
# Compiled objects go through ccache (setup.sh installs it), and the emulated
# PC and the clean Debian root are kept in the user's cache folder: a fresh
# clone on a machine that ran this before builds little; on a new machine
# they are made from scratch.
# JOBS sets the parallelism (default: the number of cores).
set -uo pipefail
. "$(dirname "$0")/lib.sh"
"$root/scripts/setup.sh" || exit 1
jobs="${JOBS:-$(nproc)}"
failed=() failed_logs=()
stages=9
logs="$root/build-logs"
mkdir -p "$logs" && rm -f "$logs"/*.log

# logged LOG CMD...: runs CMD with its output, both streams, also appended to
# build-logs/LOG.log. Through a process substitution rather than a pipe, so
# that a program a stage leaves running with the output open (a server, the
# emulated PC) cannot hold the stage; the copy may lag the stage's end by a
# line. fail_stage NAME LOG: NAME failed, LOG tells why.
logged() {
  local log="$logs/$1.log"
  shift
  "$@" > >(tee -a "$log") 2>&1
}
fail_stage() { failed+=("$1"); failed_logs+=("${2:-}"); }
export CORVANE_VM_DIR="${CORVANE_VM_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/corvane/emulated-pc}"
if "$root/tests/browser/install.sh"; then
  export BROWSER_TEST_REQUIRED=1
else
  fail_stage "browser test (install)"
  stages=$((stages + 1))
  echo "=== browser test: could not install Chromium or playwright-core" >&2
fi

# stage NAME DIR CMAKE_ARGS...: configures, builds and runs the tests in DIR.
# STAGE_TARGET builds only that target, STAGE_LABEL runs only the tests of
# that label, STAGE_RUNNER is put before ctest.
stage() {
  local name="$1" dir="$2" started=$SECONDS log
  shift 2
  log="$(basename "$dir")"
  local build=(cmake --build "$dir" -j "$jobs") tests=(ctest -j "$jobs" --output-on-failure)
  [ -n "${STAGE_TARGET:-}" ] && build+=(--target "$STAGE_TARGET")
  [ -n "${STAGE_LABEL:-}" ] && tests+=(-L "$STAGE_LABEL")
  local runner=()
  [ -n "${STAGE_RUNNER:-}" ] && read -r -a runner <<<"$STAGE_RUNNER"
  echo "=== $name ($dir)"
  if logged "$log" configure_build "$dir" "$@" && logged "$log" "${build[@]}"; then
    if ! logged "$log" env -C "$dir" "${runner[@]}" "${tests[@]}"; then
      fail_stage "$name" "$log"
      echo "=== $name: tests failed" >&2
    fi
  else
    fail_stage "$name (build)" "$log"
    echo "=== $name: build failed" >&2
  fi
  echo "=== $name: $((SECONDS - started)) s"
}

stage "normal" "$root/build" "${NATIVE_ARGS[@]}"
# Leaks are checked too, except inside system libraries (scripts/lsan.supp).
ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}" \
LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/scripts/lsan.supp}" \
UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}" \
  stage "sanitizers" "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DCORVANE_SANITIZE=address -DCORVANE_BENCHMARKS=OFF

# ThreadSanitizer stops at the first race (the test fails); its suppressions
# are only libraries' own false reports (scripts/tsan.supp). Optimised, as
# the tests run several times slower under it; without the importer, which
# starts no thread. Run without address-space randomisation where the system
# lets us: GCC 12's ThreadSanitizer cannot place its shadow memory when the
# kernel randomises mappings with more bits than it knows (vm.mmap_rnd_bits
# above 28).
tsan_runner=""
setarch "$(uname -m)" -R true 2>/dev/null && tsan_runner="setarch $(uname -m) -R"
TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1 second_deadlock_stack=1 suppressions=$root/scripts/tsan.supp}" \
STAGE_TARGET=thread_tests STAGE_LABEL=threads STAGE_RUNNER="$tsan_runner" \
  stage "threads" "$root/build-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_SANITIZE=thread \
    -DCORVANE_BENCHMARKS=OFF -DCORVANE_TOOLS=OFF

# The static web cockpit: built, its scenarios compared, flown in Chromium.
echo "=== web (build-web, the static cockpit in Chromium)"
if ! logged web "$root/scripts/web.sh" --check; then
  fail_stage "web (build)" web
  echo "=== web: the web build or its comparison failed" >&2
elif ! logged web env -C "$root/tests/browser" \
        COCKPIT_TARGET=site COCKPIT_SITE="$root/build-web/site" PANELHOST="$root/build/bin/panelhost" \
        ARTIFACT_DIR="$root/build-web/browser-test" node --test --test-concurrency=1 cockpit.test.mjs session.test.mjs \
          static_site.test.mjs; then
  fail_stage "web (browser)" web
  echo "=== web: the static cockpit failed in the browser" >&2
fi

# The 32-bit Windows build, its gauge files checked from the outside and every
# scenario played with them in an emulated 32-bit PC (scripts/windows32.sh).
echo "=== Windows 32-bit (build-win32, in the emulated PC of $CORVANE_VM_DIR)"
logged windows32 "$root/scripts/windows32.sh" || fail_stage "Windows 32-bit" windows32

# The releases, after the Windows stage: they pack the gauge files it ran.
echo "=== package (build-release, checked in a clean Debian 12 root)"
if ! logged package "$root/scripts/package.sh" --require-tested-gauges; then
  fail_stage "package" package
  echo "=== package: the releases could not be made" >&2
elif ! logged package "$root/tests/package/clean_root.sh"; then
  fail_stage "package (clean root)" package
  echo "=== package: the Debian package failed in the clean root" >&2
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
  fail_stage "32-bit (cannot run)"
fi

echo "=== FlightGear flight (build/flightgear-flight)"
if ! logged flightgear env BUILD_DIR="$root/build" "$root/scripts/flightgear-flight.sh"; then
  fail_stage "FlightGear flight" flightgear
  echo "=== FlightGear flight: failed" >&2
fi

echo "=== fuzzing (build-fuzz)"
if ! logged fuzzing "$root/scripts/fuzz.sh" --seconds "${FUZZ_SECONDS:-30}"; then
  fail_stage "fuzzing" fuzzing
  echo "=== fuzzing: a target failed" >&2
fi

for i in "${!failed[@]}"; do
  log="$logs/${failed_logs[$i]}.log"
  if [ -n "${failed_logs[$i]}" ] && [ -s "$log" ]; then
    echo "=== failed: ${failed[$i]}; the end of $log:" >&2
    tail -n 25 "$log" | sed 's/^/    /' >&2
  else
    echo "=== failed: ${failed[$i]}" >&2
  fi
done
echo "stages: $((stages - ${#failed[@]})) passed, ${#failed[@]} failed"
[ ${#failed[@]} -eq 0 ]
