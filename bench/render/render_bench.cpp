// Cost of one cockpit frame's pictures: both gauges repainted from scratch by
// the host's renderer (every visible element into a new RGBA picture), and
// both pictures encoded as PNG the way the cockpit serves /gauges/G/frame.png.
//
// The scene: the flight management gauge with its full CDU shown on RTE LEGS
// (a route KSEA - FOURT - OLM - KRATR - KRIEG - BTG - KPDX entered by key
// presses on the sample databases, so all six lines and the five course and
// distance labels under them carry text, plus a scratchpad entry), and the
// engine display with both engines running. Between timed
// iterations the host runs a frame with the engines' values moved a little, so
// the needles and readouts change as in flight; the frame itself is not timed.
//
// Printed: the median over many iterations (after a warm-up) of each step in
// milliseconds, and their sum per frame against the target of 3 ms.
//
// Usage: render_bench [iterations] [--screen] [--out DIR]   (default 300)
//   --screen   also prints what the flight management gauge shows, to check
//              the scene.
//   --out DIR  also writes the last iteration's pictures as DIR/<module>.png
//              and DIR/<module>.rgba (the raw pixels, for comparing two
//              builds of the renderer byte for byte; the engines' values
//              depend on the iteration, so compare runs of equal length).
#include "panelhost/core/module_loader.h"
#include "panelhost/render/render.h"
#include "panelhost/scenario/scenario.h"
#include "panelhost/server/png_writer.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

using namespace panelhost;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int WARMUP_ITERATIONS = 30;
constexpr double TARGET_MS = 3.0;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void press(Gauge& g, const std::string& key) {
    const auto area = g.area_index(key);
    if (!area) {
        std::fprintf(stderr, "render_bench: the flight management gauge has no key %s\n", key.c_str());
        std::exit(2);
    }
    g.press(*area);
}

void type(Gauge& g, const std::string& text) {
    for (char c : text)
        press(g, c == ' ' ? std::string("SP") : std::string(1, static_cast<char>(std::toupper(
                                                                       static_cast<unsigned char>(c)))));
}

// Engines at cruise power; `step` moves them a little, frame by frame.
void set_engines(VariableStore& v, int step) {
    const double wobble = (step % 20) - 10;   // percent tenths
    v.set(var::N1_ENGINE1, (88.0 + wobble / 10) * ENGINE_SPEED_UNITS_PER_PERCENT);
    v.set(var::N1_ENGINE2, (87.5 - wobble / 10) * ENGINE_SPEED_UNITS_PER_PERCENT);
    v.set(var::N2_ENGINE1, (94.0 + wobble / 20) * ENGINE_SPEED_UNITS_PER_PERCENT);
    v.set(var::N2_ENGINE2, (93.6 - wobble / 20) * ENGINE_SPEED_UNITS_PER_PERCENT);
    v.set(var::EGT_ENGINE1, (610 + wobble) * EGT_UNITS_PER_DEGREE);
    v.set(var::EGT_ENGINE2, (604 - wobble) * EGT_UNITS_PER_DEGREE);
    v.set(var::FUEL_FLOW_ENGINE1, 5400 + 10 * wobble);   // pounds per hour
    v.set(var::FUEL_FLOW_ENGINE2, 5350 - 10 * wobble);
}

void set_scene(VariableStore& v) {
    v.set_clock(14, 20, 0);
    v.set_latitude_deg(47.45);
    v.set_longitude_deg(-122.31);
    v.set_altitude_ft(14000);
    v.set_magnetic_variation_deg(15);
    v.set(var::AIRSPEED, 290);
    v.set(var::WIND_SPEED, 35);
    v.set(var::WIND_DIRECTION, 250);
    v.set(var::FUEL_QUANTITY_1, 2800);   // tank units of 6.6 pounds
    v.set(var::FUEL_QUANTITY_2, 2750);
    v.set(var::FUEL_QUANTITY_3, 1200);
    v.set(var::FLAPS_HANDLE, 0);
    v.set(var::PARKING_BRAKE, 0);
    set_engines(v, 0);
}

// Full CDU on RTE LEGS with a route entered and a scratchpad entry.
void enter_route(Host& host, Gauge& fmc) {
    press(fmc, "TOGGLE");
    host.frame();
    press(fmc, "RTE");
    type(fmc, "KSEA");
    press(fmc, "1L");
    type(fmc, "KPDX");
    press(fmc, "1R");
    host.frame();
    press(fmc, "LEGS");
    host.frame();
    type(fmc, "FOURT");
    press(fmc, "2L");
    type(fmc, "OLM");
    press(fmc, "3L");
    type(fmc, "KRATR");
    press(fmc, "4L");
    type(fmc, "KRIEG");
    press(fmc, "5L");
    type(fmc, "BTG");
    press(fmc, "6L");
    host.frame();
    type(fmc, "12000");
    press(fmc, "3R");
    host.frame();
    // Typing is refused once the route is active, so the entry comes first.
    type(fmc, "FL350");
    press(fmc, "EXEC");
    host.frames(3);
}

struct Figures {
    std::vector<double> render_ms, encode_ms;
    size_t png_bytes = 0;
    int pixels = 0;
};

} // namespace

int main(int argc, char** argv) {
    int iterations = 300;
    bool show_screen = false;
    std::string out_dir;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--screen") show_screen = true;
        else if (std::string(argv[i]) == "--out" && i + 1 < argc) out_dir = std::filesystem::absolute(argv[++i]).string();
        else iterations = std::max(1, std::atoi(argv[i]));
    }

    // The gauge reads its databases from the working folder.
    std::error_code ec;
    std::filesystem::current_path(NAVDATA_DIR, ec);
    if (ec) {
        std::fprintf(stderr, "render_bench: cannot enter %s: %s\n", NAVDATA_DIR, ec.message().c_str());
        return 2;
    }

    Host host;
    host.set_bitmap_source_factory(platform::module_bitmaps);
    set_scene(host.variables());
    Gauge* fmc = nullptr;
    Gauge* engines = nullptr;
    try {
        fmc = &host.load(CORVANE_MODULE);
        engines = &host.load(PELORIN_MODULE);
    } catch (const HostError& e) {
        std::fprintf(stderr, "render_bench: %s\n", e.what());
        return 2;
    }
    host.frame();
    enter_route(host, *fmc);
    if (show_screen) print_screen(*fmc, std::cout);

    render::Renderer renderer;   // kept across frames, as the cockpit keeps its own
    Figures f;
    for (int i = 0; i < WARMUP_ITERATIONS + iterations; ++i) {
        set_engines(host.variables(), i);
        host.frame();

        auto start = Clock::now();
        const render::Picture fmc_picture = renderer.render(*fmc);
        const render::Picture engine_picture = renderer.render(*engines);
        const double render_ms = ms_since(start);

        start = Clock::now();
        const std::string fmc_png = server::encode_png(fmc_picture.width, fmc_picture.height, fmc_picture.rgba);
        const std::string engine_png =
            server::encode_png(engine_picture.width, engine_picture.height, engine_picture.rgba);
        const double encode_ms = ms_since(start);

        if (fmc_png.empty() || engine_png.empty()) {
            std::fprintf(stderr, "render_bench: PNG encoding failed\n");
            return 1;
        }
        if (!out_dir.empty() && i + 1 == WARMUP_ITERATIONS + iterations) {
            std::filesystem::create_directories(out_dir);
            auto write = [&](const std::string& name, const void* data, size_t bytes) {
                std::ofstream(out_dir + "/" + name, std::ios::binary).write(static_cast<const char*>(data),
                                                                            static_cast<std::streamsize>(bytes));
            };
            write(fmc->module_name() + ".png", fmc_png.data(), fmc_png.size());
            write(engines->module_name() + ".png", engine_png.data(), engine_png.size());
            write(fmc->module_name() + ".rgba", fmc_picture.rgba.data(), fmc_picture.rgba.size());
            write(engines->module_name() + ".rgba", engine_picture.rgba.data(), engine_picture.rgba.size());
        }
        if (i < WARMUP_ITERATIONS) continue;
        f.render_ms.push_back(render_ms);
        f.encode_ms.push_back(encode_ms);
        f.png_bytes = fmc_png.size() + engine_png.size();
        f.pixels = fmc_picture.width * fmc_picture.height + engine_picture.width * engine_picture.height;
    }

    const double render_ms = median(f.render_ms);
    const double encode_ms = median(f.encode_ms);
    std::vector<double> sums;
    for (size_t i = 0; i < f.render_ms.size(); ++i) sums.push_back(f.render_ms[i] + f.encode_ms[i]);
    const double frame_ms = median(sums);
    const std::string build = BENCH_BUILD_TYPE;
    std::printf("Cockpit pictures of both gauges (%d pixels), median of %d iterations after %d warm-up, %s build%s:\n",
                f.pixels, iterations, WARMUP_ITERATIONS, build.empty() ? "unnamed" : build.c_str(),
                build == "Release" || build == "RelWithDebInfo" ? "" : " (figures need an optimised build)");
    std::printf("  full repaint (render both)   %7.3f ms\n", render_ms);
    std::printf("  PNG encoding of both         %7.3f ms   (%zu bytes)\n", encode_ms, f.png_bytes);
    std::printf("  sum per frame                %7.3f ms   (median of the sums %.3f ms)\n", render_ms + encode_ms,
                frame_ms);
    std::printf("  target: at most %.1f ms per frame: %s\n", TARGET_MS,
                render_ms + encode_ms <= TARGET_MS ? "met" : "NOT met");
    return 0;
}
