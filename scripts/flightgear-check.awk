# Measures a flight log of the FlightGear flights against their route off
# Honolulu (KUHIO, SHLAY, DANIE, back to PHNL at 3000 ft) and ends with one line
#   LABEL: N of M waypoints passed, max heading error E deg, max altitude error A ft
# after the closest approach to each waypoint; exits 0 only when the flight's
# own checks held (`flight`: their exit status), every waypoint was passed in
# order (its closest approach within PASS_NM), the heading stayed within
# HEADING_BAND_DEG of the course to the next fix once each turn was over
# (TURN_SETTLE_S after that approach, or on the first leg once the climb to
# the level is done, until the last PASS_NM before the next fix), the
# altitude within ALTITUDE_BAND_FT of the route's level once reached, and the
# end of the route was sent once. The heading is taken over the ground (the
# track from the positions logged TRACK_WINDOW_S apart), so that it compares
# with the course in the same true degrees.
#
#   awk -F, -v label="flightgear flight" -v flight=STATUS -f flightgear-check.awk LOG
#
# The log (the panel host's --flightlog form, a header line first):
#   time_s,clock,lat_deg,lon_deg,altitude_ft,heading_mag_deg,vertical_speed_fpm,
#   ground_speed_kt,phase,event_id,event_value
# time_s in simulated seconds; a row with an event id is an event, not a position.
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
  PASS_NM = 1.0; TURN_SETTLE_S = 60; TRACK_WINDOW_S = 5
  HEADING_BAND_DEG = 15; ALTITUDE_BAND_FT = 150; LEVEL_FT = 3000
  # The route's fixes (from tests/flightgear/data), in the order flown.
  m = split("KUHIO 21.25518 -157.83167;SHLAY 21.22667 -157.87500;DANIE 21.24308 -157.96898;PHNL 21.31832 -157.92593",
            lines, ";")
  for (i = 1; i <= m; i++) { split(lines[i], f, " "); name[i] = f[1]; wlat[i] = f[2]; wlon[i] = f[3]; best[i] = "" }
  k = 1; passed_at = ""; ends = 0; hmax = 0; amax = 0; level_reached = 0; n = 0; j = 0
  if (label == "") label = "flightgear flight"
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
    if (best[k] == "" || d < best[k]) best[k] = d
    if (d < PASS_NM && closest != "" && d > closest) { passed_at = t; k++; closest = "" }
    else if (d < PASS_NM && (closest == "" || d < closest)) closest = d
  }
  if (!level_reached && (alt - LEVEL_FT) ^ 2 < 50 ^ 2) level_reached = 1
  if (level_reached && (alt - LEVEL_FT) ^ 2 > amax ^ 2) amax = (alt > LEVEL_FT ? alt - LEVEL_FT : LEVEL_FT - alt)
  # The track over the last few seconds against the course to the next fix.
  tt[n] = t; tla[n] = lat; tlo[n] = lon; n++
  while (j < n - 1 && tt[j + 1] <= t - TRACK_WINDOW_S) j++
  if (k <= m && level_reached && t - passed_at >= TURN_SETTLE_S && t - tt[j] >= TRACK_WINDOW_S &&
      nm(lat, lon, wlat[k], wlon[k]) > PASS_NM && nm(tla[j], tlo[j], lat, lon) > 0.01) {
    e = off(bearing(tla[j], tlo[j], lat, lon), bearing(lat, lon, wlat[k], wlon[k]))
    if (e > hmax) hmax = e
  }
}
END {
  ok = flight == 0 && k > m && hmax <= HEADING_BAND_DEG && amax <= ALTITUDE_BAND_FT && ends == 1
  for (i = 1; i <= m; i++)
    printf "  %-5s closest approach %s\n", name[i], best[i] == "" ? "-" : sprintf("%.2f nm", best[i])
  printf "%s: %d of %d waypoints passed, max heading error %.1f deg, max altitude error %.0f ft\n",
         label, k - 1, m, hmax, amax
  if (!ok) {
    if (flight != 0) print "  the flight's own checks failed (exit " flight ")"
    if (k <= m) print "  not passed: " name[k]
    if (hmax > HEADING_BAND_DEG) print "  heading outside the band of " HEADING_BAND_DEG " deg"
    if (amax > ALTITUDE_BAND_FT) print "  altitude outside the band of " ALTITUDE_BAND_FT " ft"
    if (ends != 1) print "  end of route sent " ends " times"
  }
  exit ok ? 0 : 1
}
