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

// "ID=VALUE": ID decimal or 0x hexadecimal, VALUE a number; false when the
// word is not of that form.
bool parse_setting(const std::string& word, int32_t& id, double& value) {
    const auto eq = word.find('=');
    if (eq == std::string::npos) return false;
    try {
        size_t used = 0;
        id = std::stoi(word.substr(0, eq), &used, 0);
        if (used != eq) return false;
        const std::string v = word.substr(eq + 1);
        value = std::stod(v, &used);
        return used == v.size();
    } catch (...) {
        return false;
    }
}

struct SnapshotArgs {
    std::string gauge_dir;
    std::string out_dir = ".";
    int frames = 1;
    std::vector<std::pair<int32_t, double>> settings;  // variable id, raw value
    std::vector<std::string> presses;
    std::vector<std::string> modules;
};

int snapshot_command(const SnapshotArgs& a) {
    Host host;
    host.set_bitmap_source_factory(platform::module_bitmaps);
    for (const auto& [id, value] : a.settings) host.variables().set(id, value);
    load_modules(host, a.modules, a.gauge_dir);
    for (const auto& key : a.presses) {
        bool found = false;
        for (Gauge* g : host.gauges())
            if (auto area = g->area_index(key)) {
                g->press(*area);
                found = true;
            }
        if (!found) throw UsageError("no gauge has a key " + key);
        host.frame();
    }
    host.frames(a.frames);

    fs::create_directories(a.out_dir);
    render::Renderer renderer;
    for (Gauge* g : host.gauges()) {
        const render::Picture picture = renderer.render(*g);
        const std::string path = (fs::path(a.out_dir) / (g->module_name() + ".png")).string();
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
    table.add("snapshot", "load modules, play frames, write what each gauge shows as DIR/<module>.png",
              [](CLI::App& app) {
                  auto a = std::make_shared<SnapshotArgs>();
                  add_gauges_option(app, a->gauge_dir);
                  app.add_option("--out", a->out_dir, "where the pictures go")
                      ->type_name("DIR")
                      ->capture_default_str();
                  add_frames_option(app, a->frames);
                  app.add_option_function<std::vector<std::string>>(
                         "--set",
                         [a](const std::vector<std::string>& words) {
                             for (const std::string& w : words) {
                                 int32_t id = 0;
                                 double value = 0;
                                 if (!parse_setting(w, id, value))
                                     throw CLI::ValidationError(
                                         "--set", w + ": takes ID=VALUE, ID decimal or 0x hexadecimal");
                                 a->settings.emplace_back(id, value);
                             }
                         },
                         "a simulator variable's raw value before the first frame")
                      ->type_name("ID=VALUE")
                      ->allow_extra_args(false);
                  app.add_option("--press", a->presses, "click this key on every gauge that has it, a frame each")
                      ->type_name("KEY")
                      ->allow_extra_args(false);
                  add_modules_argument(app, a->modules);
                  return [a] { return snapshot_command(*a); };
              });
}

} // namespace panelhost::cli
