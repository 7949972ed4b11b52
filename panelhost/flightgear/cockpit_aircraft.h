// The browser cockpit's aircraft flown by FlightGear (`panelhost serve
// --flightgear [HOST:PORT] [--launch]`), behind the cockpit's aircraft seam
// (server/cockpit_aircraft.h).
//
// Placing the aircraft (the start, "Airborne at departure", "Parked at
// departure", reset) links to FlightGear when it is not linked: with --launch
// it starts fgfs in the air at the departure (FlightGear has no parked start
// here: both placements put it in the air), else it connects to the running
// one. Linking takes FlightGear's start-up time (20 s to minutes), so it runs
// on a thread of its own: the placement returns at once and the cockpit goes
// on (gauges, keys, snapshots) with the aircraft held still in the air where
// FlightGear will put it, while the page shows "starting". Once FlightGear is
// ready, the next frame hands the aircraft over to it; a start that fails is
// shown with its reason, and the next placement tries again. When FlightGear
// goes away the gauges keep running on the last state it sent and the page
// shows the loss; the next placement links again.
#pragma once

#include "panelhost/flightgear/flightgear.h"
#include "panelhost/server/cockpit_aircraft.h"

#include <memory>

namespace panelhost::flightgear {

std::unique_ptr<server::CockpitAircraft> make_cockpit_aircraft(Host& host, const LinkOptions& options);

} // namespace panelhost::flightgear
