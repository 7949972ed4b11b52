#!/usr/bin/env bash
# Flies the route off Honolulu in FlightGear: tests/flightgear/oahu.scn, the
# c172p launched in the air south-east of PHNL, the route built on the CDU
# and flown by the flight management gauge through FlightGear's autopilot at
# 4 times real time. Installs FlightGear and Xvfb when they are missing and
# builds the panel host when it is (BUILD_DIR, default build/).
#
# With --browser it flies the same route from the browser cockpit instead,
# as a pilot would (tests/flightgear/browser_flight.mjs): `panelhost serve
# --flightgear --launch` above PHNL, the route typed with the page's keys in
# Debian's headless Chromium while FlightGear starts, executed, and watched at
# 4 times real time; it installs Chromium and playwright-core when missing
# (tests/browser/install.sh) and prints the link's figures.
#
# Then measures the flight log against the route (scripts/flightgear-check.awk:
# the closest approach to each waypoint, and the bands) and ends with one line
#   flightgear flight: N of M waypoints passed, max heading error E deg, max altitude error A ft
# ("flightgear browser flight: ..." with --browser), exiting 0 only when the
# flight's own checks and the bands held.
# FlightGear's files and the flight log stay in BUILD_DIR/flightgear-flight/
# (BUILD_DIR/flightgear-browser-flight/ with --browser).
set -uo pipefail
. "$(dirname "$0")/lib.sh"
build="${BUILD_DIR:-$root/build}"
browser=""
case "${1:-}" in
  --browser) browser=1 ;;
  "") ;;
  *) echo "usage: $0 [--browser]" >&2; exit 2 ;;
esac
if [ -n "$browser" ]; then
  out="$build/flightgear-browser-flight"
  label="flightgear browser flight"
  targets=(panelhost Corvane Pelorin2)
else
  out="$build/flightgear-flight"
  label="flightgear flight"
  targets=(panelhost Corvane)
fi

# FlightGear as apt installs it by default, with what it recommends.
install_missing --with-recommends flightgear flightgear-data-base xvfb xauth ||
  { echo "$label: could not install FlightGear and Xvfb" >&2; exit 1; }
if [ -n "$browser" ]; then
  bash "$root/tests/browser/install.sh" || { echo "$label: could not install the browser" >&2; exit 1; }
fi

if [ ! -x "$build/bin/panelhost" ] || [ ! -f "$build/gauges/Corvane.so" ] || [ ! -f "$build/gauges/Pelorin2.so" ] ||
   [ -n "${REBUILD:-}" ]; then
  [ -f "$build/build.ninja" ] || configure_native "$build" || exit 1
  cmake --build "$build" --target "${targets[@]}" || exit 1
fi

rm -rf "$out"
mkdir -p "$out"
log="$out/flight.csv"
if [ -n "$browser" ]; then
  PANELHOST="$build/bin/panelhost" PANELHOST_GAUGES="$build/gauges" OUT_DIR="$out" \
    node "$root/tests/flightgear/browser_flight.mjs"
else
  (cd "$out" && "$build/bin/panelhost" run "$root/tests/flightgear/oahu.scn" --gauges "$build/gauges" --flightlog "$log")
fi
flight=$?
[ -f "$log" ] || : >"$log"

awk -F, -v label="$label" -v flight=$flight -f "$root/scripts/flightgear-check.awk" "$log"
