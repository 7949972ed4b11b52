// panelhost: the panel host program.
//
//   panelhost run FILE.scn [--gauges DIR] [--verbose] [--flightlog FILE.csv] [--track OUT.gpx|OUT.kml]
//   panelhost screen [--gauges DIR] [--frames N] MODULE...
//   panelhost bitmaps [--gauges DIR] MODULE...
//   panelhost help
//
// Each subcommand is one entry of the command table (cli/commands.h); the
// core ones are added below. Later layers add theirs from their own folder: a
// library that provides `void add_<layer>_commands(panelhost::cli::CommandTable&)`
// links into this program and defines PANELHOST_WITH_<LAYER> for it.
#include "panelhost/cli/commands.h"
#include "panelhost/core/module_loader.h"
#include "panelhost/scenario/scenario.h"
#ifdef PANELHOST_WITH_COCKPIT
#include "panelhost/server/flight_track.h"
#endif

#include <iomanip>
#include <iostream>
#include <set>

using namespace panelhost;
using panelhost::cli::CommandTable;

namespace {

// The words of `screen` and `bitmaps`.
struct ModuleArgs {
    std::string gauge_dir;
    int frames = 1;  // screen only
    std::vector<std::string> modules;
};

int screen_command(const ModuleArgs& a) {
    Host host;
    cli::load_modules(host, a.modules, a.gauge_dir);
    host.frames(a.frames);
    for (Gauge* g : host.gauges()) print_screen(*g, std::cout);
    return 0;
}

// Every bitmap the gauge's elements use, as the host read it from the module
// file's resources: id, size and a checksum of the decoded pixels (FNV-1a over
// the RGBA bytes), so two builds of one module can be compared line by line.
int bitmaps_command(const ModuleArgs& a) {
    Host host;
    host.set_bitmap_source_factory(platform::module_bitmaps);
    cli::load_modules(host, a.modules, a.gauge_dir);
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
    table.add("run", "play a scenario script headless; exit 0 passed, 1 failed, 2 error", [](CLI::App& app) {
        auto script = std::make_shared<std::string>();
        auto options = std::make_shared<ScenarioOptions>();
        app.add_option("FILE.scn", *script, "the scenario script")->required();
        add_gauges_option(app, options->gauge_dir);
        app.add_flag("-v,--verbose", options->verbose, "echo every command before it runs");
        app.add_option("--flightlog", options->flight_log, "write the simulated aircraft's flight log here (CSV)")
            ->type_name("FILE.csv");
        auto track = std::make_shared<std::string>();
#ifdef PANELHOST_WITH_COCKPIT
        // The cockpit's own recorder: a saved session writes the track its page offered.
        app.add_option("--track", *track, "write the flown track here: GPX 1.1 or KML, by the file's extension")
            ->type_name("OUT.gpx|OUT.kml");
#endif
        return [script, options, track] {
#ifdef PANELHOST_WITH_COCKPIT
            if (!track->empty()) options->watcher = server::make_track_watcher(*track);
#endif
            return run_scenario(*script, *options, std::cout);
        };
    });
    table.add("screen", "load modules side by side, run N frames (1), print what each gauge shows", [](CLI::App& app) {
        auto a = std::make_shared<ModuleArgs>();
        add_gauges_option(app, a->gauge_dir);
        add_frames_option(app, a->frames);
        add_modules_argument(app, a->modules);
        return [a] { return screen_command(*a); };
    });
    table.add("bitmaps", "list the bitmaps each gauge uses as read from its module file; exit 1 if one is missing",
              [](CLI::App& app) {
                  auto a = std::make_shared<ModuleArgs>();
                  add_gauges_option(app, a->gauge_dir);
                  add_modules_argument(app, a->modules);
                  return [a] { return bitmaps_command(*a); };
              });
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
#ifdef PANELHOST_WITH_PLANS
    cli::add_plan_commands(table);
#endif
#ifdef PANELHOST_WITH_NAVIMPORT
    cli::add_navimport_commands(table);
#endif
#ifdef PANELHOST_WITH_FLIGHTGEAR
    cli::add_flightgear_commands(table);
#endif
    std::vector<std::string> args(argv + 1, argv + argc);
    return table.dispatch(args, std::cout, std::cerr);
}
