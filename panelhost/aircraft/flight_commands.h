// Scenario commands that fly the simulated aircraft (docs/SCENARIOS.md,
// "The aircraft"): `aircraft ...`, `fly ...`, `flightlog ...`,
// `expect event-count ...` and `expect aircraft ...`, one row each of the
// table in flight_commands.cpp, in the form of the script runner's own
// (scenario/command_table.h). The runner finds the row and checks its words;
// a handler refuses what is still wrong with a HostError naming the fault.
// Numbers are decimal or 0x hexadecimal. The aircraft comes into being (and
// takes over its variables) with the first `aircraft` command.
#pragma once

#include "panelhost/aircraft/aircraft.h"
#include "panelhost/aircraft/flight.h"
#include "panelhost/scenario/command_table.h"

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
    using Handler = void (*)(FlightCommands& flight, const ScriptAccess& script, const ScriptLine& line);

    FlightCommands();
    ~FlightCommands();

    // The commands and expectations, and the call of one of them.
    static std::span<const ScriptCommand<Handler>> commands();
    void run(const ScriptCommand<Handler>& command, const ScriptAccess& script, const ScriptLine& line) {
        command.run(*this, script, line);
    }

    // Writes the flight log of the aircraft to this file (a path from the
    // folder the run started in) from the moment the script makes it, unless
    // the script's own `flightlog` says otherwise.
    void log_every_flight_to(const std::string& path);

    // The aircraft, once a script has made it; null before.
    Aircraft* aircraft() { return link_ ? aircraft_.get() : nullptr; }
    // The aircraft's link to the host, made (with the aircraft) on first use;
    // the FlightGear commands attach their outside flight model to it.
    FlightLink& link(const ScriptAccess& script);
    // The link once a script has made the aircraft; null before.
    FlightLink* made_link() { return link_.get(); }

private:
    static const ScriptCommand<Handler> COMMANDS[];
    // The link of an aircraft already placed; a fault before.
    FlightLink& placed();
    // An `aircraft ...` command: makes the aircraft on the first, changes it,
    // and hands its variables to the host at once.
    template <class Change>
    void change(const ScriptAccess& script, Change&& change_it) {
        FlightLink& l = link(script);
        change_it(l.aircraft());
        l.write_variables();
    }
    void fly_until(const ScriptAccess& script, const ScriptLine& line);
    void expect_aircraft_at(const ScriptAccess& script, const ScriptLine& line, bool near);
    void open_log(const std::string& path);

    std::unique_ptr<Aircraft> aircraft_;
    std::unique_ptr<FlightLink> link_;
    std::unique_ptr<std::ofstream> log_;
    std::string default_log_;   // absolute path, or empty
};

} // namespace panelhost
