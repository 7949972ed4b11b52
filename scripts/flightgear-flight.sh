#!/usr/bin/env bash
# Flies the route off Honolulu in FlightGear: tests/flightgear/oahu.scn, the
# c172p launched in the air south-east of PHNL, the route built on the CDU
# and flown by the flight management gauge through FlightGear's autopilot at
# 4 times real time. Installs FlightGear and Xvfb when they are missing and
# builds the panel host when it is (BUILD_DIR, default build/).
#
# Then measures the flight log against the route and ends with one line
#   flightgear flight: N of M waypoints passed, max heading error E deg, max altitude error A ft
# and exits 0 only when the scenario's own checks held, every waypoint was
# passed in order (its closest approach within PASS_NM), the heading stayed
# within HEADING_BAND_DEG of the course to the next fix once each turn was
# over (TURN_SETTLE_S after that approach, or on the first leg once the
# climb to the level is done, until the last PASS_NM before the next fix),
# the altitude within
# ALTITUDE_BAND_FT of the route's level once reached, and the end of the
# route was sent once. The heading is taken over the ground (the track from
# the positions logged TRACK_WINDOW_S apart), so that it compares with the
# course in the same true degrees.
# FlightGear's files and the flight log stay in BUILD_DIR/flightgear-flight/.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
out="$build/flightgear-flight"

PASS_NM=1.0
TURN_SETTLE_S=60
TRACK_WINDOW_S=5
HEADING_BAND_DEG=15
ALTITUDE_BAND_FT=150
LEVEL_FT=3000
# The route's fixes (from tests/flightgear/data), in the order flown.
ROUTE="KUHIO 21.25518 -157.83167
SHLAY 21.22667 -157.87500
DANIE 21.24308 -157.96898
PHNL 21.31832 -157.92593"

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

# The log: time_s,clock,lat_deg,lon_deg,altitude_ft,heading_mag_deg,
# vertical_speed_fpm,ground_speed_kt,phase,event_id,event_value
awk -F, -v route="$ROUTE" -v pass_nm=$PASS_NM -v settle=$TURN_SETTLE_S -v window=$TRACK_WINDOW_S \
    -v level=$LEVEL_FT -v hband=$HEADING_BAND_DEG -v aband=$ALTITUDE_BAND_FT -v scenario=$scenario '
function rad(d) { return d * 3.141592653589793 / 180 }
function deg(r) { return r * 180 / 3.141592653589793 }
function nm(la1, lo1, la2, lo2,   a) {
  a = sin(rad(la2 - la1) / 2) ^ 2 + cos(rad(la1)) * cos(rad(la2)) * sin(rad(lo2 - lo1) / 2) ^ 2
  return 2 * atan2(sqrt(a), sqrt(1 - a)) * 60 * 180 / 3.141592653589793
}
function bearing(la1, lo1, la2, lo2) {
  return (deg(atan2(sin(rad(lo2 - lo1)) * cos(rad(la2)),
                    cos(rad(la1)) * sin(rad(la2)) - sin(rad(la1)) * cos(rad(la2)) * cos(rad(lo2 - lo1)))) + 360) % 360
}
function off(a, b,   d) { d = (a - b) % 360; if (d < 0) d += 360; return d > 180 ? 360 - d : d }
BEGIN {
  m = split(route, lines, "\n")
  for (i = 1; i <= m; i++) { split(lines[i], f, " "); name[i] = f[1]; wlat[i] = f[2]; wlon[i] = f[3] }
  k = 1; passed_at = ""; ends = 0; hmax = 0; amax = 0; level_reached = 0; n = 0
}
NR == 1 { next }
$10 == "0x10106" { ends++ }
$10 != "" { next }
{
  t = $1; lat = $3; lon = $4; alt = $5
  if (passed_at == "") passed_at = t
  # A waypoint is passed at its closest approach, once within PASS_NM.
  if (k <= m) {
    d = nm(lat, lon, wlat[k], wlon[k])
    if (d < pass_nm && closest != "" && d > closest) { passed_at = t; k++; closest = "" }
    else if (d < pass_nm && (closest == "" || d < closest)) closest = d
  }
  if (!level_reached && (alt - level) ^ 2 < 50 ^ 2) level_reached = 1
  if (level_reached && (alt - level) ^ 2 > amax ^ 2) amax = (alt > level ? alt - level : level - alt)
  # The track over the last few seconds against the course to the next fix.
  tt[n] = t; tla[n] = lat; tlo[n] = lon; n++
  while (j < n - 1 && tt[j + 1] <= t - window) j++
  if (k <= m && level_reached && t - passed_at >= settle && t - tt[j] >= window && nm(lat, lon, wlat[k], wlon[k]) > pass_nm \
      && nm(tla[j], tlo[j], lat, lon) > 0.01) {
    e = off(bearing(tla[j], tlo[j], lat, lon), bearing(lat, lon, wlat[k], wlon[k]))
    if (e > hmax) hmax = e
  }
}
END {
  ok = scenario == 0 && k > m && hmax <= hband && amax <= aband && ends == 1
  printf "flightgear flight: %d of %d waypoints passed, max heading error %.1f deg, max altitude error %.0f ft\n",
         k - 1, m, hmax, amax
  if (!ok) {
    if (scenario != 0) print "  the scenario failed (exit " scenario ")"
    if (k <= m) print "  not passed: " name[k]
    if (hmax > hband) print "  heading outside the band of " hband " deg"
    if (amax > aband) print "  altitude outside the band of " aband " ft"
    if (ends != 1) print "  end of route sent " ends " times"
  }
  exit ok ? 0 : 1
}' "$log"
