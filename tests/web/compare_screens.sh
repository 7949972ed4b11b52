#!/usr/bin/env bash
# Plays every scenario script (tests/scenarios/**/*.scn, tests/windows/*.scn,
# tests/web/*.scn, and tests/flightplan/*.scn, which needs the plan-format
# library the web build has) on a native build and on the web build of the
# panel host and the gauges, and requires both to pass and to print the same
# thing, line for line.
#
#   compare_screens.sh NATIVE_BUILD WEB_BUILD
#
# NATIVE_BUILD holds bin/panelhost and gauges/*.so; WEB_BUILD bin/panelhost.js
# (the panel host as a main module for Node, on the machine's own files) and
# gauges/*.wasm, the side modules it opens with dlopen. As for the Windows
# build (tests/windows/compare_screens.sh), each script is played from a copy
# with a `screen` dump after every command that can change what the gauge
# shows (tests/windows/add_screens.awk), and the bitmaps each module carries
# (`panelhost bitmaps`) are compared as well. Each build plays its own copy of
# the scripts. Only standard output is compared; both error outputs are shown
# when a run fails.
#
# Ends with "compare_screens: N passed, M failed"; exit 0 when none failed.
set -uo pipefail
[ $# -eq 2 ] || { echo "usage: $0 NATIVE_BUILD WEB_BUILD" >&2; exit 2; }
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
windows_tests="$root/tests/windows"
native="$(cd "$1" && pwd)"
web="$(cd "$2" && pwd)"
for f in "$native/bin/panelhost" "$web/bin/panelhost.js" "$web/bin/panelhost.wasm"; do
  [ -f "$f" ] || { echo "compare_screens: no $f" >&2; exit 2; }
done
command -v node >/dev/null || { echo "compare_screens: no node" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The scripts keep the folders of tests/ (tests/web's include the host's
# names from ../scenarios/host), one copy per build.
for side in native web; do
  mkdir -p "$work/$side/tests/windows" "$work/$side/tests/web" "$work/$side/tests/flightplan"
  cp -r "$root/tests/scenarios" "$work/$side/tests/"
  cp "$windows_tests"/*.scn "$work/$side/tests/windows/"
  cp "$here"/*.scn "$work/$side/tests/web/"
  cp -r "$root/tests/flightplan/fixtures" "$root"/tests/flightplan/*.scn "$work/$side/tests/flightplan/"
  while IFS= read -r -d '' f; do
    case "$f" in *.inc) g=1 ;; *) g=0 ;; esac
    awk -v gauge="$g" -f "$windows_tests/add_screens.awk" < "$f" > "$f.new" && mv "$f.new" "$f"
  done < <(find "$work/$side/tests" \( -name '*.scn' -o -name '*.inc' \) -print0)
done

"$windows_tests/play_scenarios.sh" "$native/bin/panelhost" "$native/gauges" "$work/native/tests" "$work/native/out"
"$windows_tests/play_scenarios.sh" "$web/bin/panelhost.js" "$web/gauges" "$work/web/tests" "$work/web/out" node

passed=0
failed=0
compare() {   # compare NAME: the runs of NAME on both builds
  local name="$1" n="$work/native/out/$1" w="$work/web/out/$1"
  local nrc wrc
  nrc="$(cat "$n.status" 2>/dev/null || echo none)"
  wrc="$(cat "$w.status" 2>/dev/null || echo none)"
  if [ "$nrc" != 0 ] || [ "$wrc" != 0 ]; then
    echo "FAILED    $name (exit status native $nrc, web $wrc)"
    tail -n 5 "$n.out" "$n.err" "$w.out" "$w.err" 2>/dev/null | cut -c1-300 | sed 's/^/    /'
    failed=$((failed + 1))
  elif ! cmp -s "$n.out" "$w.out"; then
    echo "DIFFERENT $name"
    diff "$n.out" "$w.out" | head -n 20 | sed 's/^/    /'
    failed=$((failed + 1))
  else
    echo "same      $name ($(wc -l < "$n.out") lines)"
    passed=$((passed + 1))
  fi
}

while IFS= read -r script; do
  compare "$script"
done < <(cd "$work/native/tests" && find . -name '*.scn' | sed 's|^\./||' | LC_ALL=C sort)
compare bitmaps

echo "compare_screens: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
