#!/bin/sh
# Rebuilds the bundled sample databases data/navdata/navdata.fmc and
# airdata.fmc, and the host's airways.txt, from Debian's flightgear-data-base
# (its awy.dat found with the folder), for the box from San
# Francisco to north of Seattle (36.5..49.0 N, 125.5..120.5 W), which holds
# KSEA, KPDX and KSFO and the waypoints between them.
#
# usage: navimport/scripts/make_sample_navdata.sh [BUILD_DIR] [FG_ROOT]
# The SID and STAR samples (siddata.fmc, stardata.fmc) are hand-written and
# are not touched; after rebuilding, run the navimport tests, which check that
# each of their waypoints is still found near its airport.
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
fg_root=${2:-/usr/share/games/flightgear}
"$build/bin/navimport" --flightgear "$fg_root" \
    --box 36.5,-125.5,49.0,-120.5 \
    --out "$here/data/navdata"
