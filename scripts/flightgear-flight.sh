#!/usr/bin/env bash
# Flies the route off Honolulu in FlightGear: tests/flightgear/oahu.scn, the
# c172p launched in the air south-east of PHNL, the route built on the CDU
# and flown by the flight management gauge through FlightGear's autopilot at
# 4 times real time. Installs FlightGear and Xvfb when they are missing and
# builds the panel host when it is (BUILD_DIR, default build/).
#
# Then measures the flight log against the route (scripts/flightgear-check.awk:
# the closest approach to each waypoint, and the bands) and ends with one line
#   flightgear flight: N of M waypoints passed, max heading error E deg, max altitude error A ft
# exiting 0 only when the scenario's own checks and the bands held.
# FlightGear's files and the flight log stay in BUILD_DIR/flightgear-flight/.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
out="$build/flightgear-flight"

as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }

missing=()
[ -x /usr/games/fgfs ] || command -v fgfs >/dev/null || missing+=(flightgear)
[ -d /usr/share/games/flightgear/Aircraft/c172p ] || missing+=(flightgear-data-base)
command -v xvfb-run >/dev/null || missing+=(xvfb xauth)
if [ ${#missing[@]} -gt 0 ]; then
  echo "=== installing ${missing[*]}"
  as_root apt-get update -qq && as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" \
    || { echo "flightgear flight: could not install ${missing[*]}" >&2; exit 1; }
fi

if [ ! -x "$build/bin/panelhost" ] || [ ! -f "$build/gauges/Corvane.so" ] || [ -n "${REBUILD:-}" ]; then
  [ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
  cmake --build "$build" --target panelhost Corvane || exit 1
fi

rm -rf "$out"
mkdir -p "$out"
log="$out/flight.csv"
(cd "$out" && "$build/bin/panelhost" run "$root/tests/flightgear/oahu.scn" --gauges "$build/gauges" --flightlog "$log")
scenario=$?
[ -f "$log" ] || : >"$log"

awk -F, -v label="flightgear flight" -v flight=$scenario -f "$root/scripts/flightgear-check.awk" "$log"
