// Scenario commands that fly the simulated aircraft (docs/SCENARIOS.md,
// "The aircraft"). The script runner hands over the commands it does not know
// itself; each is taken whole or refused with a HostError naming the fault.
//
// Accepted commands (words as the runner splits them):
//   aircraft airborne LAT LON ALT_FT HDG SPEED_KT | ground LAT LON HDG
//   aircraft rate R | wind FROM_DEG KT | magvar DEG | elevation FT | airspeed KT
//   aircraft fuel FRACTION | fuel G1 G2 G3 | clock HH:MM[:SS]
//   aircraft key ID VALUE (as if a gauge had sent it) | pause | resume | reset | state
//   fly SECONDS
//   fly until event ID [VALUE] [within SECONDS]
//   fly until text|contains ELEM "TEXT" [within SECONDS]
//   flightlog FILE | flightlog off
// and the expectations
//   expect event-count ID [VALUE] N
//   expect aircraft near LAT LON NM
//   expect aircraft distance LAT LON MIN_NM MAX_NM
//   expect aircraft altitude FT [TOLERANCE_FT]
//   expect aircraft heading DEG [TOLERANCE_DEG]
//   expect aircraft phase NAME
// Numbers are decimal or 0x hexadecimal. The aircraft comes into being (and
// takes over its variables) with the first `aircraft` command.
#pragma once

#include "panelhost/aircraft/aircraft.h"
#include "panelhost/aircraft/flight.h"

#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace panelhost {

// What the commands need of the script runner.
struct ScriptAccess {
    Host& host;
    std::ostream& out;
    // Counts an expectation and reports it when it does not hold.
    std::function<void(bool holds, const std::string& expected, const std::string& got)> expect;
    // The text a string element of the current gauge shows; throws HostError
    // when there is no such element.
    std::function<std::string(const std::string& element)> shown_text;
};

class FlightCommands {
public:
    FlightCommands();
    ~FlightCommands();

    // A command: true when it was one of these (and has run), false when the
    // name is not one of them. Faults throw HostError.
    bool command(const ScriptAccess& script, const std::vector<std::string>& words);
    // An expectation (words[0] is "expect"): as command().
    bool expectation(const ScriptAccess& script, const std::vector<std::string>& words);

    // Writes the flight log of the aircraft to this file (a path from the
    // folder the run started in) from the moment the script makes it, unless
    // the script's own `flightlog` says otherwise.
    void log_every_flight_to(const std::string& path);

    // The aircraft, once a script has made it; null before.
    Aircraft* aircraft() { return link_ ? aircraft_.get() : nullptr; }

private:
    FlightLink& link(const ScriptAccess& script);
    void aircraft_command(const ScriptAccess& script, const std::vector<std::string>& w);
    void fly_until(const ScriptAccess& script, const std::vector<std::string>& w);

    std::unique_ptr<Aircraft> aircraft_;
    std::unique_ptr<FlightLink> link_;
    void open_log(const std::string& path);

    std::unique_ptr<std::ofstream> log_;
    std::string default_log_;   // absolute path, or empty
};

} // namespace panelhost
