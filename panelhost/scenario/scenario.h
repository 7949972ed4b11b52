// The scenario runner: plays a line-based script (docs/SCENARIOS.md) against a
// panel host, headless and deterministic, and reports every expectation that
// does not hold as "FILE:LINE: expected ... got ...".
#pragma once

#include "panelhost/core/panel_host.h"
#include "panelhost/scenario/command_table.h"

#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace panelhost {

class Aircraft;

// Looks on while a script is played (the cockpit's recorder of the flown
// track, for `panelhost run --track`): after every frame, once every gauge
// has drawn, with the host and the script's simulated aircraft (null until a
// line of the script makes it); and once when the run is over, played to
// its end or stopped by an error.
class ScenarioWatcher {
public:
    virtual ~ScenarioWatcher() = default;
    virtual void frame(const Host& host, const Aircraft* aircraft) = 0;
    // Writes what it kept; throws std::exception with a one-line reason.
    virtual void finish() = 0;
};

struct ScenarioOptions {
    std::string gauge_dir;      // where bare module names are found
    bool verbose = false;       // echo every command before it runs
    std::function<BitmapSource(const std::string&)> bitmap_factory; // optional
    std::string flight_log;     // optional: the aircraft's flight log goes here (CSV)
    std::shared_ptr<ScenarioWatcher> watcher;   // optional
};

// Exit codes of a run.
constexpr int SCENARIO_PASSED = 0;
constexpr int SCENARIO_FAILED = 1;   // at least one expectation did not hold
constexpr int SCENARIO_ERROR = 2;    // the script could not be played to its end

int run_scenario(const std::string& script_path, const ScenarioOptions& options, std::ostream& out);

// Every command scripts may use, the runner's and the simulated aircraft's,
// in table order (docs/SCENARIOS.md documents each of them).
std::vector<ScriptCommandInfo> scenario_commands();

// The module file a name stands for: a path (it holds a '/') relative to
// base_dir, or a bare name (".so", on Windows ".gau", optional) in the gauge
// folder.
std::string resolve_module(const std::string& name, const std::string& gauge_dir, const std::string& base_dir);

// What a gauge shows: every visible string element with its text and colour.
void print_screen(const Gauge& gauge, std::ostream& out);
// Every element with type, position, flags and what it shows.
void print_tree(const Gauge& gauge, std::ostream& out);

} // namespace panelhost
