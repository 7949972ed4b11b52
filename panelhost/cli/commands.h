// The subcommands of the panelhost program, parsed by CLI11 in the project's
// command-line style (command_line/command_line.h).
//
// A command is one table.add() call: its name (two words make a group, as
// "navdata import"), its summary for `panelhost help`, and a definition that
// declares its options and arguments on its CLI11 app and returns what runs
// it once they are parsed:
//
//   table.add("screen", "load modules side by side, ...", [](CLI::App& app) {
//       auto a = std::make_shared<ScreenArgs>();    // owned by the runner
//       add_gauges_option(app, a->gauge_dir);
//       app.add_option("--frames", a->frames, "...")->type_name("N");
//       add_modules_argument(app, a->modules);
//       return [a] { ...; return 0; };             // the exit status
//   });
//
// A layer that brings its own subcommands (renderer: `snapshot`, cockpit:
// `serve`, importer: `navdata import`) defines in its library
//
//   void panelhost::cli::add_<layer>_commands(CommandTable& table);
//
// and, in its CMakeLists.txt, links that library into the program and turns
// the hook on (cli/main.cpp calls it):
//
//   target_link_libraries(panelhost PRIVATE <library>)
//   target_compile_definitions(panelhost PRIVATE PANELHOST_WITH_<LAYER>)
//
// Every command answers --help. A word CLI11 cannot take is a usage error:
// "panelhost: fault", the command's usage line, exit 2; so is a UsageError a
// runner throws. Errors of the host (HostError) print as
// "panelhost: FILE: fault", exit 2.
#pragma once

#include "command_line/command_line.h"
#include "panelhost/core/panel_host.h"

#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace panelhost::cli {

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Runs a parsed command; returns its exit status.
using Runner = std::function<int()>;
// Declares a command's words on its app and returns its runner.
using Definition = std::function<Runner(CLI::App& app)>;

class CommandTable {
public:
    CommandTable();
    CommandTable(const CommandTable&) = delete;
    CommandTable& operator=(const CommandTable&) = delete;

    void add(const std::string& name, const std::string& summary, const Definition& define);

    // The words after the program's name; returns the exit status. No words
    // print the help with status 2; `help`, `--help`, `-h` with status 0;
    // `--version` prints "panelhost VERSION", status 0.
    int dispatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

    void help(std::ostream& out) const;

private:
    CLI::App app_;
    // The commands in the order they were added, each with its runner.
    std::vector<std::pair<CLI::App*, Runner>> commands_;
};

// Words several commands take, each defined once here.
// --gauges DIR: where bare module names are found (default_gauge_dir()).
void add_gauges_option(CLI::App& app, std::string& gauge_dir);
// MODULE...: one or more module names or paths.
void add_modules_argument(CLI::App& app, std::vector<std::string>& modules);
// --frames N: how many frames to run.
void add_frames_option(CLI::App& app, int& frames);

// The gauge folder when --gauges is not given: $PANELHOST_GAUGES, else the
// build tree's or the installation's (cli/install_layout.h).
std::string default_gauge_dir();

// Loads the named modules (resolve_module: bare names in gauge_dir, paths from
// the current folder) side by side, in order.
void load_modules(Host& host, const std::vector<std::string>& modules, const std::string& gauge_dir);

void add_core_commands(CommandTable& table);
void add_render_commands(CommandTable& table);
void add_cockpit_commands(CommandTable& table);
void add_navimport_commands(CommandTable& table);
void add_plan_commands(CommandTable& table);
void add_flightgear_commands(CommandTable& table);

} // namespace panelhost::cli
