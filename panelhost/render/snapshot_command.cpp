// panelhost snapshot: loads gauge modules, plays a few frames and writes what
// each gauge shows as a PNG picture.
//
//   panelhost snapshot [--gauges DIR] [--out DIR] [--frames N]
//                      [--set ID=VALUE]... [--press KEY]... MODULE...
//
// --set gives a simulator variable its raw value before the first frame (ID
// decimal or 0x hexadecimal, e.g. --set 0x88=12000 for engine 1 N1 at 73 %).
// --press clicks the named mouse area (the gauge profile's key names, e.g.
// TOGGLE, 1L, EXEC) on every gauge that has it, in order, one frame after
// another. Then N frames (1) run, and each gauge is written to
// DIR/<module name>.png (DIR defaults to the current folder).
#include "panelhost/cli/commands.h"
#include "panelhost/core/module_loader.h"
#include "panelhost/render/render.h"
#include "panelhost/scenario/scenario.h"

#include <filesystem>
#include <iostream>

namespace fs = std::filesystem;

namespace panelhost::cli {

namespace {

int number(const std::string& text, const std::string& what) {
    try {
        size_t used = 0;
        const int v = std::stoi(text, &used, 0);
        if (used == text.size()) return v;
    } catch (...) {
    }
    throw UsageError(what + " takes a number, not '" + text + "'");
}

int snapshot_command(std::vector<std::string> args) {
    std::string gauge_dir = default_gauge_dir();
    std::string out_dir = ".";
    std::string frames = "1";
    take_option(args, "--gauges", gauge_dir);
    take_option(args, "--out", out_dir);
    take_option(args, "--frames", frames);
    const int frame_count = number(frames, "--frames");
    std::vector<std::pair<int32_t, double>> settings;
    for (std::string s; take_option(args, "--set", s);) {
        const auto eq = s.find('=');
        if (eq == std::string::npos) throw UsageError("--set takes ID=VALUE");
        double value = 0;
        try {
            value = std::stod(s.substr(eq + 1));
        } catch (...) {
            throw UsageError("--set " + s + ": the value is not a number");
        }
        settings.emplace_back(number(s.substr(0, eq), "--set"), value);
    }
    std::vector<std::string> presses;
    for (std::string k; take_option(args, "--press", k);) presses.push_back(k);
    if (args.empty()) throw UsageError("snapshot needs at least one module");

    Host host;
    host.set_bitmap_source_factory(platform::module_bitmaps);
    for (const auto& [id, value] : settings) host.variables().set(id, value);
    for (const auto& m : args) host.load(resolve_module(m, gauge_dir, fs::current_path().string()));
    for (const auto& key : presses) {
        bool found = false;
        for (Gauge* g : host.gauges())
            if (auto area = g->area_index(key)) {
                g->press(*area);
                found = true;
            }
        if (!found) throw UsageError("no gauge has a key " + key);
        host.frame();
    }
    host.frames(frame_count);

    fs::create_directories(out_dir);
    render::Renderer renderer;
    for (Gauge* g : host.gauges()) {
        const render::Picture picture = renderer.render(*g);
        const std::string path = (fs::path(out_dir) / (g->module_name() + ".png")).string();
        std::string error;
        if (!render::write_png(path, picture, &error)) {
            std::cerr << "panelhost: " << error << "\n";
            return 1;
        }
        std::cout << path << "  " << picture.width << " x " << picture.height << "\n";
    }
    return 0;
}

} // namespace

void add_render_commands(CommandTable& table) {
    table.add({"snapshot", "snapshot [--gauges DIR] [--out DIR] [--frames N] [--set ID=VALUE]... [--press KEY]... MODULE...",
               "load modules, play frames, write what each gauge shows as DIR/<module>.png", snapshot_command});
}

} // namespace panelhost::cli
