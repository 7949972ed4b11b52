// What one tick of the browser cockpit costs (a tick: the frames of 50 ms of
// real time, then the snapshot published if anything changed), on the sample
// databases with the CDU showing a route, in four situations:
//   idle       paused, nothing changes: the gauges' frame and a few
//              comparisons, no snapshot built
//   parked 1x  on the ground at 1x: the clock moves once a simulated second
//   flying 1x  in the air at 1x
//   flying 64x in the air at 64x, the route active (7 frames a tick)
// and, for comparison in the same run, what building and serialising the
// whole snapshot costs (what every tick paid before an idle tick skipped
// it). The cockpit runs on ticks driven from here (no thread, as in the
// browser's Worker), so each figure is the tick alone.
//
// Usage: cockpit_tick_bench [ticks]   (default 2000 per situation)
#include "panelhost/server/cockpit.h"
#include "panelhost/server/snapshot.h"

#include "panelhost/core/module_loader.h"
#include "panelhost/core/panel_host.h"
#include "panelhost/scenario/scenario.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace panelhost;
using namespace panelhost::server;

namespace {

constexpr double TICK_S = 0.05;   // the Worker's and the thread's 20 ticks a second

struct Figures {
    double median_us, p99_us, max_us;
};

template <class F>
Figures time_each(int n, F f) {
    std::vector<double> us;
    us.reserve(n);
    for (int i = 0; i < n; ++i) {
        auto t0 = Clock::now();
        f();
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    std::sort(us.begin(), us.end());
    return {us[us.size() / 2], us[us.size() * 99 / 100], us.back()};
}

void print(const char* what, const Figures& f, uint64_t versions, int ticks) {
    std::printf("%-28s median %8.1f us   p99 %8.1f us   max %8.1f us   %5.1f %% of ticks published\n", what,
                f.median_us, f.p99_us, f.max_us, 100.0 * versions / ticks);
}

} // namespace

int main(int argc, char** argv) {
    const int ticks = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;
    const fs::path run = fs::temp_directory_path() / ("cockpit-tick-bench-" + std::to_string(::getpid()));
    fs::remove_all(run);

    CockpitConfig config;
    config.gauge_dir = BENCH_GAUGE_DIR;
    config.data_dir = BENCH_NAVDATA_DIR;
    config.run_dir = run.string();
    config.start_paused = true;
    auto driver = std::make_shared<ExternalTicks>();
    config.executor = driver;
    {
        Cockpit cockpit(config);
        cockpit.start();
        // A route on the CDU: KSEA to KPDX through OLM, executed.
        for (const char* k : {"TOGGLE", "RTE", "K", "S", "E", "A", "1L", "K", "P", "D", "X", "1R", "LEGS", "O", "L",
                              "M", "2L", "EXEC"})
            cockpit.press(k);

        auto situation = [&](const char* what) {
            const uint64_t v0 = cockpit.version();
            Figures f = time_each(ticks, [&] { driver->tick(TICK_S); });
            print(what, f, cockpit.version() - v0, ticks);
        };
        situation("idle (paused)");
        cockpit.control({{"action", "resume"}});
        situation("parked 1x");
        cockpit.control({{"action", "airborne"}});
        situation("flying 1x");
        cockpit.control({{"action", "acceleration"}, {"value", 64}});
        situation("flying 64x");
    }

    // The whole snapshot of the same two gauges, built and serialised.
    {
        Host host;
        host.set_bitmap_source_factory(platform::module_bitmaps);
        for (const char* m : {"Corvane", "Pelorin2"}) host.load(resolve_module(m, BENCH_GAUGE_DIR, "."));
        host.frames(2);
        size_t bytes = 0;
        Figures f = time_each(ticks, [&] {
            nlohmann::json body{{"gauges", panel_json(host)}, {"screen", screen_json(host.find("HOV.FMC"))}};
            bytes = body.dump().size();
        });
        std::printf("%-28s median %8.1f us   p99 %8.1f us   max %8.1f us   (%zu bytes)\n",
                    "snapshot built+serialised", f.median_us, f.p99_us, f.max_us, bytes);
    }
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(run);
    return 0;
}
