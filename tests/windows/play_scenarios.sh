#!/usr/bin/env bash
# Plays every scenario script below a folder with one build of the panel host
# and keeps what each run printed, for tests/windows/compare_screens.sh. Runs
# on the host for a Linux build and inside the emulated Windows machine for a
# Windows build, so it needs nothing but bash and coreutils.
#
#   play_scenarios.sh PROGRAM GAUGES SCENARIOS OUT [RUNNER...]
#
# PROGRAM is the panel host (bin/panelhost or bin/panelhost.exe), GAUGES its
# gauge folder, RUNNER what starts it (e.g. wine). For each SCENARIOS/P.scn,
# in the order of `sort`, `PROGRAM run P.scn` is played from SCENARIOS and
# OUT/P.scn.out, .err and .status get its output, error output and exit status;
# OUT/bitmaps.* do the same for `PROGRAM bitmaps` of the three gauge modules.
# Each run may take 600 seconds (status 124 after that).
set -uo pipefail
[ $# -ge 4 ] || { echo "usage: $0 PROGRAM GAUGES SCENARIOS OUT [RUNNER...]" >&2; exit 2; }
program="$1" gauges="$2" scenarios="$3"
mkdir -p "$4"
out="$(cd "$4" && pwd)"
shift 4
runner=("$@")

play() {   # play NAME ARGS...
  local name="$1"
  shift
  mkdir -p "$(dirname "$out/$name")"
  timeout 600 "${runner[@]}" "$program" "$@" > "$out/$name.out" 2> "$out/$name.err"
  echo $? > "$out/$name.status"
}

cd "$scenarios" || exit 2
while IFS= read -r script; do
  play "$script" run "$script" --gauges "$gauges"
done < <(find . -name '*.scn' | sed 's|^\./||' | LC_ALL=C sort)
play bitmaps bitmaps --gauges "$gauges" Corvane Pelorin Pelorin2
