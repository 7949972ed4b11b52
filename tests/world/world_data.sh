#!/bin/sh
# Drives the tests on the whole world's navigation data (tests/world/CMakeLists.txt).
#
#   world_data.sh import  FG_ROOT WORLD_DIR SAMPLE_DIR PANELHOST...
#       imports FlightGear's apt.dat, nav.dat and fix.dat with
#       `panelhost navdata import` into WORLD_DIR and adds the sample
#       siddata.fmc and stardata.fmc of SAMPLE_DIR, so WORLD_DIR holds the
#       four databases the flight management gauge reads
#   world_data.sh play    FG_ROOT WORLD_DIR SCRIPT GAUGE_DIR PANELHOST...
#       plays the scenario SCRIPT with WORLD_DIR as its working folder
#   world_data.sh fixture FIXTURE_SET OUT_DIR PANELHOST...
#       imports a small fixture set (apt.dat, nav.dat, fix.dat, cifp/) with
#       `panelhost navdata import` and compares the four files with its
#       expected/ folder; needs no world data
#
# PANELHOST... is the program with whatever runs it (the emulator of a
# cross build). Without FlightGear's data (Debian package
# flightgear-data-base) import and play say so and exit 77, which ctest
# counts as skipped.
set -u
mode=$1
shift

skip_without_world() {
    for f in "$1/Airports/apt.dat.gz" "$1/Navaids/nav.dat.gz" "$1/Navaids/fix.dat.gz"; do
        if [ ! -f "$f" ]; then
            echo "SKIPPED: no world navigation data: $f is missing (install Debian's flightgear-data-base)"
            exit 77
        fi
    done
}

case "$mode" in
import)
    fg_root=$1 world=$2 sample=$3
    shift 3
    skip_without_world "$fg_root"
    mkdir -p "$world" || exit 1
    # The old databases go first, so a failed import cannot leave them to pass the scenario.
    rm -f "$world/navdata.fmc" "$world/airdata.fmc" "$world/siddata.fmc" "$world/stardata.fmc"
    "$@" navdata import --flightgear "$fg_root" --out "$world" --quiet || exit 1
    cp "$sample/siddata.fmc" "$sample/stardata.fmc" "$world/" || exit 1
    for f in navdata.fmc airdata.fmc siddata.fmc stardata.fmc; do
        if [ ! -s "$world/$f" ]; then
            echo "FAILED: $world/$f was not written"
            exit 1
        fi
    done
    ;;
play)
    fg_root=$1 world=$2 script=$3 gauges=$4
    shift 4
    skip_without_world "$fg_root"
    for f in navdata.fmc airdata.fmc siddata.fmc stardata.fmc; do
        if [ ! -s "$world/$f" ]; then
            echo "FAILED: $world/$f is missing: the import (test navdata_import/world) did not run or failed"
            exit 1
        fi
    done
    # A scenario starts in its own folder: a one-line script in the world
    # folder plays the real one, whose lines then report their own file and line.
    name=$(basename "$script")
    printf 'include "%s"\n' "$script" > "$world/$name" || exit 1
    exec "$@" run "$world/$name" --gauges "$gauges"
    ;;
fixture)
    set_dir=$1 out=$2
    shift 2
    rm -rf "$out" && mkdir -p "$out" || exit 1
    "$@" navdata import --apt "$set_dir/apt.dat" --nav "$set_dir/nav.dat" --fix "$set_dir/fix.dat" \
        --cifp "$set_dir/cifp" --out "$out" || exit 1
    status=0
    for f in navdata.fmc airdata.fmc siddata.fmc stardata.fmc; do
        if ! cmp "$out/$f" "$set_dir/expected/$f"; then
            echo "FAILED: $out/$f differs from $set_dir/expected/$f"
            status=1
        fi
    done
    exit $status
    ;;
*)
    echo "usage: world_data.sh import|play|fixture ..." >&2
    exit 2
    ;;
esac
