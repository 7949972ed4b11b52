// Where the panel host finds its gauge modules and sample data, and where the
// browser cockpit keeps its run folder. Found at run time from where the
// program itself is, so one build serves from its build tree and, installed,
// from any prefix; nothing of the prefix is compiled in. Two layouts:
//
//   build tree  BUILD/bin/panelhost, beside BUILD/CMakeCache.txt, which names
//               the source folder it was configured from (Corvane_SOURCE_DIR):
//                 gauges       BUILD/gauges
//                 sample data  SOURCE/data (navdata/, scenarios/)
//                 run folder   BUILD/cockpit-run
//   installed   PREFIX/bin/panelhost (the Debian package: PREFIX is /usr),
//               the paths cmake/Packaging.cmake installs to:
//                 gauges       PREFIX/lib/corvane/gauges
//                 sample data  PREFIX/share/corvane (navdata/, scenarios/)
//                 run folder   $XDG_DATA_HOME/corvane, else ~/.local/share/corvane:
//                              the user's own, so that the plan library kept
//                              there outlives upgrades and removal of the package
//
// $PANELHOST_GAUGES names another gauge folder in either layout. A program
// whose path is unknown takes the installed layout under /usr.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace panelhost::cli {

struct Layout {
    bool build_tree = false;
    std::filesystem::path gauge_dir;  // the gauge modules
    std::filesystem::path data_dir;   // navdata/ (the sample databases), scenarios/
    std::filesystem::path run_dir;    // the cockpit's run folder; empty when the user has no data folder
};

// The environment as getenv reads it (null: not set).
using Environment = std::function<const char*(const char* name)>;

// The layout of a program at `program` (absolute path; empty when unknown).
Layout layout_of(const std::filesystem::path& program, const Environment& env);

// This program's layout (from platform::executable_path() and getenv), found
// once.
const Layout& layout();

} // namespace panelhost::cli
