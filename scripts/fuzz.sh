#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/) with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/, then runs each for N seconds, one
# after the other, and prints one line per target:
#   NAME: EXECS execs (S/s), C crashes (cov: EDGES, ft: FEATURES)
# Exits non-zero on any crash, leak, timeout or sanitizer report; the input
# that caused it is kept in build-fuzz/artifacts/NAME/ and the log in
# build-fuzz/logs/NAME.log (its end is printed).
#
#   bash scripts/fuzz.sh [--seconds N] [--runs R] [--merge] [TARGET...]
#
# (default 60 s, all targets; with --runs a target also stops after R
# executions, for a campaign counted in executions; --runs 0 only runs the
# corpus).
#
# Each target starts from the repository's corpus (fuzz/corpus/NAME/: the
# hand-written seeds, named for what they hold, and the inputs earlier
# campaigns kept, named by their SHA-1) and from what earlier runs here found
# (build-fuzz/corpus/NAME/, where new inputs go), with the keywords of its
# format (fuzz/dict/NAME.dict) when there are any. With --merge, after a
# target's run without a crash, its corpus in the repository becomes the
# seeds plus the fewest inputs of both corpora that reach every edge and
# feature the seeds do not (libFuzzer's -merge=1, twice: everything into a
# fresh folder, then that into the seeds), so that later runs, CI's among
# them, start from the depth this one reached. Commit fuzz/corpus/ after it.
set -uo pipefail
. "$(dirname "$0")/lib.sh"
seconds=60
runs=-1
merge=0
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --seconds=*) seconds="${1#*=}"; shift ;;
    --runs) runs="$2"; shift 2 ;;
    --runs=*) runs="${1#*=}"; shift ;;
    --merge) merge=1; shift ;;
    -h|--help) sed -n '2,28p' "$0"; exit 0 ;;
    *) targets+=("$1"); shift ;;
  esac
done

# Longest input per target (bytes): enough for every structure of the format,
# small enough to keep each input quick.
declare -A MAX_LEN=(
  [waypoints]=4096 [airports]=4096 [procedures]=4096 [plan_library]=4096
  [module_resources]=16384 [module_checks]=2048 [xplane_readers]=8192
  [cockpit_requests]=2048 [plan_formats]=8192 [scenario]=4096 [host_databases]=4096 [session_scripts]=4096
)
ALL_TARGETS=(waypoints airports procedures plan_library module_resources module_checks xplane_readers cockpit_requests plan_formats scenario host_databases session_scripts)
[ ${#targets[@]} -eq 0 ] && targets=("${ALL_TARGETS[@]}")

# The normal build's packages (the targets link the host's libraries), and
# clang 14 with its runtime libraries (libFuzzer, the sanitizers): a fresh
# machine can fuzz without running setup.sh first.
install_missing "${NATIVE_PACKAGES[@]}" clang-14 libclang-rt-14-dev || exit 1

# The build runs instrumented programs too (the artwork generator); leaks
# inside system libraries are not ours (scripts/lsan.supp).
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/scripts/lsan.supp}"
build="$root/build-fuzz"
configure_build "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCORVANE_FUZZ=ON -DBUILD_TESTING=OFF -DCORVANE_BENCHMARKS=OFF || { echo "fuzz: configure failed" >&2; exit 1; }
if ! cmake --build "$build" -j "${JOBS:-$(nproc)}" --target "${targets[@]/#/fuzz_}"; then
  echo "fuzz: build failed" >&2
  exit 1
fi

# The gauge's files are written for every input: keep them in memory.
work="$(mktemp -d "$( [ -w /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}")/corvane-fuzz-XXXXXX")"
trap 'rm -rf "$work"' EXIT

# merge_corpus NAME: the repository's corpus of NAME becomes its hand-written
# seeds plus the fewest inputs of both corpora that cover what they do not.
merge_corpus() {
  local t="$1" kept="$root/fuzz/corpus/$1" all seeds found log="$build/logs/$1.merge.log"
  all="$(mktemp -d "$work/merge-all-XXXXXX")" seeds="$(mktemp -d "$work/merge-seeds-XXXXXX")"
  mkdir -p "$kept"
  # Kept inputs are named by their SHA-1 (as libFuzzer names them); every
  # other name is a hand-written seed.
  find "$kept" -maxdepth 1 -type f -regextype posix-extended ! -regex '.*/[0-9a-f]{40}' -exec cp {} "$seeds/" \;
  # The merge reads a copy of what the runs found: another process fuzzing the
  # same target may still be replacing inputs there with smaller ones, and
  # libFuzzer's merge retries without end when a file it listed is gone. An
  # input that vanishes while it is copied is one its finder has replaced.
  found="$(mktemp -d "$work/merge-found-XXXXXX")"
  cp -r "$build/corpus/$t/." "$found/" 2>/dev/null || true
  if ! TMPDIR="$work/$t" "$build/bin/fuzz_$t" -merge=1 -max_len="${MAX_LEN[$t]:-4096}" -timeout=10 \
         -rss_limit_mb=2048 "$all" "$kept" "$found" >"$log" 2>&1 \
     || ! TMPDIR="$work/$t" "$build/bin/fuzz_$t" -merge=1 -max_len="${MAX_LEN[$t]:-4096}" -timeout=10 \
         -rss_limit_mb=2048 "$seeds" "$all" >>"$log" 2>&1; then
    tail -n 20 "$log" >&2
    echo "$t: merge failed, fuzz/corpus/$t left as it was" >&2
    return 1
  fi
  find "$kept" -maxdepth 1 -type f -regextype posix-extended -regex '.*/[0-9a-f]{40}' -delete
  find "$seeds" -maxdepth 1 -type f -regextype posix-extended -regex '.*/[0-9a-f]{40}' -exec cp {} "$kept/" \;
  echo "$t: fuzz/corpus/$t holds $(find "$kept" -type f | wc -l) inputs, $(( $(du -sb "$kept" | cut -f1) / 1024 )) KiB"
}

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
status=0
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t" artifacts="$build/artifacts/$t" log="$build/logs/$t.log"
  mkdir -p "$corpus" "$artifacts" "$build/logs" "$work/$t"
  args=(-max_total_time="$seconds" -runs="$runs" -max_len="${MAX_LEN[$t]:-4096}" -timeout=10 -rss_limit_mb=2048
        -print_final_stats=1 -artifact_prefix="$artifacts/")
  [ -f "$root/fuzz/dict/$t.dict" ] && args+=(-dict="$root/fuzz/dict/$t.dict")
  seeds=()
  touch "$log.start"
  [ -d "$root/fuzz/corpus/$t" ] && seeds=("$root/fuzz/corpus/$t")
  TMPDIR="$work/$t" "$build/bin/fuzz_$t" "${args[@]}" "$corpus" "${seeds[@]}" >"$log" 2>&1
  rc=$?
  execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
  speed="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)"
  cov="$(grep -o 'cov: [0-9]*' "$log" | tail -n 1)"
  ft="$(grep -o 'ft: [0-9]*' "$log" | tail -n 1)"
  # A slow unit (over 10 s, as a stopped or starved process shows) is kept
  # for a look but is no fault: libFuzzer goes on after it.
  crashes=$(find "$artifacts" -type f -newer "$log.start" ! -name 'slow-unit-*' | wc -l)
  rm -f "$log.start"
  [ "$rc" -ne 0 ] && [ "$crashes" -eq 0 ] && crashes=1
  echo "$t: ${execs:-0} execs (${speed:-0}/s), $crashes crashes (${cov:-cov: ?}, ${ft:-ft: ?})"
  if [ "$rc" -ne 0 ]; then
    status=1
    tail -n 40 "$log" >&2
  elif [ "$merge" -eq 1 ]; then
    merge_corpus "$t" || status=1
  fi
done
exit $status
