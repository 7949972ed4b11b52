// The browser cockpit's aircraft flown by FlightGear (`panelhost serve
// --flightgear [HOST:PORT] [--launch]`), behind the cockpit's aircraft seam
// (server/cockpit_aircraft.h).
//
// Placing the aircraft (the start, "Airborne at departure", "Parked at
// departure", reset) links to FlightGear when it is not linked: with --launch
// it starts fgfs in the air at the departure (FlightGear has no parked start
// here: both placements put it in the air), else it connects to the running
// one. A placement that cannot link throws; the cockpit says why and goes on
// with the aircraft where it was. When FlightGear goes away the gauges keep
// running on the last state it sent and the page shows the loss; the next
// placement links again.
#pragma once

#include "panelhost/flightgear/flightgear.h"
#include "panelhost/server/cockpit_aircraft.h"

#include <memory>

namespace panelhost::flightgear {

std::unique_ptr<server::CockpitAircraft> make_cockpit_aircraft(Host& host, const LinkOptions& options);

} // namespace panelhost::flightgear
