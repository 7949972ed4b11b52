// Scenario commands that fly the aircraft in FlightGear (docs/SCENARIOS.md,
// "FlightGear"): one row each of the table in commands.cpp, in the form of
// the script runner's own (scenario/command_table.h).
//
//   flightgear launch LAT LON ALT_FT HDG_TRUE [SPEED_UP [TIMEOUT_S]]
//       starts fgfs with the c172p in the air there, waits for its flight
//       model (TIMEOUT_S, default 300), and flies the aircraft by it
//   flightgear connect HOST:PORT [STATE_PORT]
//       the same with a FlightGear already running (PORT: its property
//       server; STATE_PORT: where it sends our protocol, default PORT+1)
//   flightgear speed-up N     FlightGear's simulated seconds per real second
//   flightgear status         connection, start-up time and command latency
//   flightgear stop           the built-in aircraft flies again; fgfs stops
// Everything else about the flight (fly, expect aircraft ..., flightlog) is
// the built-in aircraft's set, working on FlightGear's state.
#pragma once

#include "panelhost/aircraft/flight_commands.h"
#include "panelhost/flightgear/flightgear.h"
#include "panelhost/scenario/command_table.h"

#include <memory>
#include <span>
#include <string>

namespace panelhost::flightgear {

class Commands {
public:
    using Handler = void (*)(Commands& commands, const ScriptAccess& script, const ScriptLine& line);

    explicit Commands(FlightCommands& flight) : flight_(flight) {}
    ~Commands();
    Commands(const Commands&) = delete;
    Commands& operator=(const Commands&) = delete;

    static std::span<const ScriptCommand<Handler>> commands();
    void run(const ScriptCommand<Handler>& command, const ScriptAccess& script, const ScriptLine& line) {
        command.run(*this, script, line);
    }

    // Where launched FlightGear keeps its files (default: ./flightgear-run).
    void set_run_dir(const std::string& dir) { run_dir_ = dir; }

private:
    static const ScriptCommand<Handler> COMMANDS[];
    Link& linked();
    void status(const ScriptAccess& script);
    void attach(const ScriptAccess& script, const LinkOptions& options);
    void detach();

    FlightCommands& flight_;
    FlightLink* attached_to_ = nullptr;
    std::unique_ptr<Link> link_;
    std::string run_dir_;
};

} // namespace panelhost::flightgear
