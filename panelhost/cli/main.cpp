// panelhost: the panel host program.
//
//   panelhost run FILE.scn [--gauges DIR] [--verbose] [--flightlog FILE.csv]
//   panelhost screen [--gauges DIR] [--frames N] MODULE...
//   panelhost bitmaps [--gauges DIR] MODULE...
//   panelhost help
//
// Each subcommand is one entry of the command table below. Later layers add
// theirs from their own folder: a library that provides
// `void add_<layer>_commands(panelhost::cli::CommandTable&)` links into this
// program and defines PANELHOST_WITH_<LAYER> for it (see cli/commands.h).
//
// The gauge folder (where bare module names are found) is --gauges DIR, else
// $PANELHOST_GAUGES, else ../gauges beside this program's folder, the layout
// of the build tree.
#include "panelhost/cli/commands.h"
#include "panelhost/core/module_loader.h"
#include "panelhost/scenario/scenario.h"

#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <set>

namespace fs = std::filesystem;
using namespace panelhost;
using panelhost::cli::CommandTable;

namespace panelhost::cli {

std::string default_gauge_dir() {
    if (const char* env = getenv("PANELHOST_GAUGES"); env && *env) return env;
    fs::path exe = platform::executable_path();
    if (exe.empty()) return "gauges";
    return (exe.parent_path().parent_path() / "gauges").string();
}

bool take_option(std::vector<std::string>& args, const std::string& name, std::string& value) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == name) {
            if (i + 1 >= args.size()) throw UsageError(name + " needs a value");
            value = args[i + 1];
            args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
            return true;
        }
    }
    return false;
}

bool take_flag(std::vector<std::string>& args, const std::string& name) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == name) {
            args.erase(args.begin() + static_cast<long>(i));
            return true;
        }
    }
    return false;
}

} // namespace panelhost::cli

namespace {

int run_command(std::vector<std::string> args) {
    ScenarioOptions options;
    options.gauge_dir = cli::default_gauge_dir();
    cli::take_option(args, "--gauges", options.gauge_dir);
    options.verbose = cli::take_flag(args, "--verbose") || cli::take_flag(args, "-v");
    cli::take_option(args, "--flightlog", options.flight_log);
    if (args.size() != 1) throw cli::UsageError("run takes one scenario file");
    return run_scenario(args[0], options, std::cout);
}

int screen_command(std::vector<std::string> args) {
    std::string gauge_dir = cli::default_gauge_dir();
    std::string frames = "1";
    cli::take_option(args, "--gauges", gauge_dir);
    cli::take_option(args, "--frames", frames);
    if (args.empty()) throw cli::UsageError("screen needs at least one module");
    int n = 0;
    try {
        n = std::stoi(frames);
    } catch (...) {
        throw cli::UsageError("--frames takes a number");
    }
    Host host;
    for (const auto& m : args) host.load(resolve_module(m, gauge_dir, fs::current_path().string()));
    host.frames(n);
    for (Gauge* g : host.gauges()) print_screen(*g, std::cout);
    return 0;
}

// Every bitmap the gauge's elements use, as the host read it from the module
// file's resources: id, size and a checksum of the decoded pixels (FNV-1a over
// the RGBA bytes), so two builds of one module can be compared line by line.
int bitmaps_command(std::vector<std::string> args) {
    std::string gauge_dir = cli::default_gauge_dir();
    cli::take_option(args, "--gauges", gauge_dir);
    if (args.empty()) throw cli::UsageError("bitmaps needs at least one module");
    Host host;
    host.set_bitmap_source_factory(platform::module_bitmaps);
    for (const auto& m : args) host.load(resolve_module(m, gauge_dir, fs::current_path().string()));
    int missing = 0;
    for (Gauge* g : host.gauges()) {
        std::set<int> ids;
        for (const ElementView& v : g->elements()) {
            if (v.kind == ElementKind::StaticImage || v.kind == ElementKind::Needle) ids.insert(v.resource_id);
            if (v.kind == ElementKind::Icon)
                for (int n = 0; n < v.picture_count; ++n) ids.insert(v.resource_id + 3 * n);
        }
        std::cout << "-- " << g->gauge_name() << "\n";
        for (int id : ids) {
            const HostImage* image = g->image(id);
            std::cout << "  " << std::setw(5) << id << " ";
            if (!image || !image->bitmap) {
                std::cout << "missing\n";
                ++missing;
                continue;
            }
            uint32_t hash = 2166136261u;
            for (uint8_t byte : image->bitmap->rgba) hash = (hash ^ byte) * 16777619u;
            std::cout << image->bitmap->width << " x " << image->bitmap->height << " " << std::hex
                      << std::setw(8) << std::setfill('0') << hash << std::dec << std::setfill(' ') << "\n";
        }
    }
    std::cout.flush();
    return missing ? 1 : 0;
}

} // namespace

namespace panelhost::cli {

void add_core_commands(CommandTable& table) {
    table.add({"run", "run FILE.scn [--gauges DIR] [--verbose] [--flightlog FILE.csv]",
               "play a scenario script headless; exit 0 passed, 1 failed, 2 error", run_command});
    table.add({"screen", "screen [--gauges DIR] [--frames N] MODULE...",
               "load modules side by side, run N frames (1), print what each gauge shows", screen_command});
    table.add({"bitmaps", "bitmaps [--gauges DIR] MODULE...",
               "list the bitmaps each gauge uses as read from its module file; exit 1 if one is missing",
               bitmaps_command});
}

} // namespace panelhost::cli

int main(int argc, char** argv) {
    CommandTable table;
    cli::add_core_commands(table);
#ifdef PANELHOST_WITH_RENDER
    cli::add_render_commands(table);
#endif
#ifdef PANELHOST_WITH_COCKPIT
    cli::add_cockpit_commands(table);
#endif
#ifdef PANELHOST_WITH_NAVIMPORT
    cli::add_navimport_commands(table);
#endif
    std::vector<std::string> args(argv + 1, argv + argc);
    return table.dispatch(args, std::cout, std::cerr);
}
