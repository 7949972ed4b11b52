#!/usr/bin/env bash
# The main job: installs what is missing, builds, and starts the browser
# cockpit: both gauges on the sample databases (data/navdata), the simulated
# aircraft parked at KSEA for a flight to KPDX. It prints the address to open
# and serves until Ctrl-C. Arguments go to `panelhost serve` (for instance
# --port 9000, or --listen 0.0.0.0 to be reached from other machines).
set -euo pipefail
. "$(dirname "$0")/lib.sh"
"$root/scripts/setup.sh"

build="$root/build"
configure_native
cmake --build "$build" -j "$(nproc)" --target panelhost Corvane Pelorin2
exec "$build/bin/panelhost" serve --route KSEA-KPDX "$@"
