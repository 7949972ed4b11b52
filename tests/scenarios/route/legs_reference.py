#!/usr/bin/env python3
"""Expected RTE LEGS lines of the scenario route, computed independently of the
gauge: spherical-trigonometry initial bearing (atan2 form) and haversine
distance, minus the magnetic variation the scenario sets, truncated as the
CDU shows them ("%03d" course, a negative course + 360; whole nautical miles).

Run: python3 legs_reference.py   (prints the label/data lines of each entry
of both scenario routes, and the legs the departure clearing leaves)
"""
import math

MAGVAR_EAST = 15.0   # degrees; the scenario's `set magvar 15`


def dm(hemi, deg, minutes):
    v = deg + minutes / 60.0
    return -v if hemi in "SW" else v


# The route of build_route.scn, with the fixture database positions and the
# altitudes it enters.
ROUTE = [
    ("KSEA", dm("N", 47, 26.9), dm("W", 122, 18.5), None),
    ("N47W122", dm("N", 47, 27), dm("W", 122, 18), "10000"),
    ("OLM", dm("N", 46, 58.2), dm("W", 122, 54.1), "12000"),
    ("KRATR", dm("N", 46, 20.0), dm("W", 122, 50.0), "12000"),
    ("BTG", dm("N", 45, 44.8), dm("W", 122, 35.5), "6000"),
    ("KPDX", dm("N", 45, 35.3), dm("W", 122, 35.8), "12000"),
]


# procedures_route.scn: SID SUMMA1 (SEA, OLM), a typed position, STAR GLIDE2
# (KRATR, BTG near KPDX).
N46W122 = ("N46W122", dm("N", 46, 0), dm("W", 122, 45), "10000")
PROCEDURE_ROUTE = [
    ROUTE[0][:3] + (None,),
    ("SD|SEA", dm("N", 47, 26.1), dm("W", 122, 18.6), "10000"),
    ("SD|OLM", dm("N", 46, 58.2), dm("W", 122, 54.1), "10000"),
    N46W122,
    ("SR|KRATR", dm("N", 46, 20.0), dm("W", 122, 50.0), "10000"),
    ("SR|BTG", dm("N", 45, 44.8), dm("W", 122, 35.5), "10000"),
    ("KPDX", dm("N", 45, 35.3), dm("W", 122, 35.8), "10000"),
]
# Clearing the departure removes both procedures; the first leg keeps its
# texts (KSEA to N46W122), the second is recomputed (N46W122 to KPDX).
# Entry 0 is empty then; its position is where the first leg was measured from.
AFTER_CLEARING = [("",) + ROUTE[0][1:3] + (None,), N46W122, PROCEDURE_ROUTE[-1]]


def bearing(lat1, lon1, lat2, lon2):
    p1, p2, dl = map(math.radians, (lat1, lat2, lon2 - lon1))
    y = math.sin(dl) * math.cos(p2)
    x = math.cos(p1) * math.sin(p2) - math.sin(p1) * math.cos(p2) * math.cos(dl)
    return math.degrees(math.atan2(y, x))


def distance_nm(lat1, lon1, lat2, lon2):
    p1, p2 = math.radians(lat1), math.radians(lat2)
    dp, dl = p2 - p1, math.radians(lon2 - lon1)
    a = math.sin(dp / 2) ** 2 + math.cos(p1) * math.cos(p2) * math.sin(dl / 2) ** 2
    return math.degrees(2 * math.asin(math.sqrt(a))) * 60.0


def show(route):
    print('label 1: "%s"' % (" " * 27))
    print('data  1: "%-27s"' % route[0][0])
    for i in range(1, len(route)):
        ident, lat, lon, alt = route[i]
        _, plat, plon, _ = route[i - 1]
        course = bearing(plat, plon, lat, lon) - MAGVAR_EAST
        shown = course + 360.0 if course < 0 else course
        dist = distance_nm(plat, plon, lat, lon)
        print('label %d: "%-12s%-5s"   (course %.4f, %.4f nm)' % (i + 1, "%03d" % int(shown), "%d" % int(dist),
                                                                 course, dist))
        print('data  %d: "%-14s%13s"' % (i + 1, ident, alt))


def main():
    for name, route in (("build_route", ROUTE), ("procedures_route", PROCEDURE_ROUTE),
                        ("after clearing the departure", AFTER_CLEARING)):
        print("--", name)
        show(route)


if __name__ == "__main__":
    main()
