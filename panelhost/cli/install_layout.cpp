#include "panelhost/cli/install_layout.h"
#include "panelhost/core/module_loader.h"

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

namespace panelhost::cli {

namespace {

// The source folder a build tree was configured from: the value of the line
// "Corvane_SOURCE_DIR:STATIC=DIR" of its CMakeCache.txt (lines of
// "NAME:TYPE=VALUE", comments and others skipped); empty when the file is
// missing or has no such line, as in any folder that is not this project's
// build tree.
fs::path configured_source(const fs::path& build) {
    std::ifstream cache(build / "CMakeCache.txt");
    const std::string key = "Corvane_SOURCE_DIR:STATIC=";
    for (std::string line; std::getline(cache, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind(key, 0) == 0 && line.size() > key.size()) return line.substr(key.size());
    }
    return {};
}

// The user's data folder (XDG base directories): $XDG_DATA_HOME when it is
// an absolute path (a relative one is to be ignored), else ~/.local/share.
fs::path user_data_home(const Environment& env) {
    const char* xdg = env("XDG_DATA_HOME");
    if (xdg && fs::path(xdg).is_absolute()) return xdg;
    const char* home = env("HOME");
    if (home && *home) return fs::path(home) / ".local" / "share";
    return {};
}

} // namespace

Layout layout_of(const fs::path& program, const Environment& env) {
    Layout l;
    const fs::path prefix = program.empty() ? fs::path("/usr") : program.parent_path().parent_path();
    const fs::path source = program.empty() ? fs::path() : configured_source(prefix);
    if (!source.empty()) {
        l.build_tree = true;
        l.gauge_dir = prefix / "gauges";
        l.data_dir = source / "data";
        l.run_dir = prefix / "cockpit-run";
    } else {
        l.gauge_dir = prefix / "lib" / "corvane" / "gauges";
        l.data_dir = prefix / "share" / "corvane";
        const fs::path data_home = user_data_home(env);
        if (!data_home.empty()) l.run_dir = data_home / "corvane";
    }
    if (const char* gauges = env("PANELHOST_GAUGES"); gauges && *gauges) l.gauge_dir = gauges;
    return l;
}

const Layout& layout() {
    static const Layout mine = layout_of(platform::executable_path(), [](const char* name) { return std::getenv(name); });
    return mine;
}

} // namespace panelhost::cli
