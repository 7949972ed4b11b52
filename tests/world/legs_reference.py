#!/usr/bin/env python3
"""Expected RTE LEGS lines of ksea_ksfo.scn, computed independently of the
gauge from the imported world databases: spherical-trigonometry initial
bearing (atan2 form) and haversine distance, no magnetic variation and no
wind (the scenario sets neither), truncated as the CDU shows them ("%03d"
course, a negative course + 360; whole nautical miles).

Each waypoint is taken from navdata.fmc by its identifier and its description
word, so a wrong pick among several records of one identifier shows as a
wrong leg. Values within 0.01 of a whole number are flagged: there the last
digit could depend on rounding and should not be checked.

Run: python3 legs_reference.py WORLD_DIR   (the folder the import wrote)
"""
import math
import sys

# The route as the scenario builds it: (identifier shown, database identifier,
# description word of the record meant; None for an airport).
ROUTE = [
    ("KSEA", "KSEA", None),
    ("SD|SEA", "SEA", "VOR_SEATTLE_VORTAC"),
    ("SD|FOURT", "FOURT", "FIX"),
    ("SD|OLM", "OLM", "VOR_OLYMPIA_VORTAC"),
    ("SD|HQM", "HQM", "VOR_HOQUIAM_VORTAC"),
    ("KRATR", "KRATR", "FIX"),
    ("BTG", "BTG", "VOR_BATTLEGROUND_VORTAC"),
    ("EUG", "EUG", "VOR_EUGENE_VORTAC"),
    ("OED", "OED", "VOR_ROGUE_VALLEY_VORTAC"),
    ("LMT", "LMT", "VOR_KLAMATH_FALLS_VORTAC"),
    ("SR|RBL", "RBL", "VOR_RED_BLUFF_VORTAC"),
    ("SR|SAC", "SAC", "VOR_SACRAMENTO_VORTAC"),
    ("SR|SGD", "SGD", "VOR_SCAGGS_ISLAND_VORTAC"),
    ("SR|OAK", "OAK", "VOR_OAKLAND_VORTAC"),
    ("SR|DUYET", "DUYET", "FIX"),
    ("KSFO", "KSFO", None),
]


def dm(hemi, deg, minutes):
    v = float(deg) + float(minutes) / 60.0
    return -v if hemi in ("S", "W") else v


def position(words):
    return dm(*words[2:5]), dm(*words[5:8])


def find(path, ident, desc):
    with open(path) as f:
        for line in f:
            w = line.split()
            if len(w) == 8 and w[0] == ident and (desc is None or w[1] == desc):
                return position(w)
    raise SystemExit(f"{ident} {desc or ''} not in {path}")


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


def near_whole(x):
    return abs(x - round(x)) < 0.01


def main():
    world = sys.argv[1] if len(sys.argv) > 1 else "."
    points = []
    for shown, ident, desc in ROUTE:
        db = "airdata.fmc" if desc is None else "navdata.fmc"
        points.append((shown,) + find(f"{world}/{db}", ident, desc))
    for i, (shown, lat, lon) in enumerate(points):
        if i == 0:
            print(f"{i:2} {'':17} {shown:14}")
            continue
        _, lat0, lon0 = points[i - 1]
        course = bearing(lat0, lon0, lat, lon)
        dist = distance_nm(lat0, lon0, lat, lon)
        shown_course = course + 360 if course < 0 else course
        label = f"{int(shown_course):03d}".ljust(12) + f"{int(dist)}".ljust(5)
        flag = "  <- near a whole number" if near_whole(shown_course) or near_whole(dist) else ""
        print(f"{i:2} \"{label}\" {shown:14} course {course:9.4f} distance {dist:8.3f}{flag}")


main()
