#!/usr/bin/env bash
# The main job: installs what is missing, builds, and plays the panel host's
# demonstration scenario, which loads the test gauge and prints its screen.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"

build="$root/build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"
"$build/bin/panelhost" run "$root/tests/scenarios/host/demo.scn"
