// What a session of the browser cockpit costs to keep and to take away, on
// the sample databases with the route KSEA SEA HQM OLM UBG BTG KPDX executed
// and the aircraft in the air:
//   - the session journal per simulated hour, flown at 1x with a page key
//     pressed every 30 simulated seconds, and at 64x with none: its entries,
//     the memory they take, and the bytes of the database copies it holds
//     (once, whatever the length);
//   - the session saved as a scenario script after that hour: its size, and
//     without the databases it embeds; and how long `panelhost run` takes to
//     play it (in this process, once the cockpit has let the gauges go);
//   - the flown track of two hours at 64x: points seen and kept after
//     thinning, GPX and KML bytes, and what one point a frame would have cost.
// The cockpit runs on ticks of 50 ms driven from here, as in the browser's
// Worker. Figures only: nothing is asserted.
//
// Usage: session_bench
#include "panelhost/server/cockpit.h"
#include "panelhost/server/cockpit_api.h"

#include "panelhost/scenario/scenario.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace panelhost;
using namespace panelhost::server;

namespace {

constexpr double TICK_S = 0.05;
constexpr double HOUR_S = 3600;

struct Run {
    fs::path run;
    std::shared_ptr<ExternalTicks> driver = std::make_shared<ExternalTicks>();
    std::unique_ptr<Cockpit> cockpit;
    std::unique_ptr<CockpitApi> api;

    explicit Run(const fs::path& folder) : run(folder) {
        fs::remove_all(run);
        CockpitConfig config;
        config.gauge_dir = BENCH_GAUGE_DIR;
        config.data_dir = BENCH_NAVDATA_DIR;
        config.run_dir = run.string();
        config.executor = driver;
        config.journal_entries = 10'000'000;   // the figures, not the bound
        cockpit = std::make_unique<Cockpit>(config);
        cockpit->start();
        api = std::make_unique<CockpitApi>(*cockpit);
        // The route imported, recalled on the CDU (RTE, FLIGHT PLANS, RECALL,
        // the first plan) and executed, then the aircraft put in the air.
        api->handle({"POST", "/api/plans/import", {{"route", "KSEA SEA HQM OLM UBG BTG KPDX"}}, ""});
        for (const char* k : {"TOGGLE", "RTE", "6L", "3L", "1L", "EXEC"}) cockpit->press(k);
        cockpit->control({{"action", "airborne"}});
    }
    ~Run() {
        api.reset();
        cockpit.reset();
        fs::current_path(fs::temp_directory_path());
        fs::remove_all(run);
    }

    double sim_time_s() { return cockpit->session_figures()["sim_time_s"].get<double>(); }

    // Ticks until `seconds` more of simulated time have passed, pressing
    // `key` every `key_every_s` of them (none when empty).
    void fly(double seconds, const char* key = nullptr, double key_every_s = 0) {
        const double end = sim_time_s() + seconds;
        double next_key = sim_time_s() + key_every_s;
        for (double t = sim_time_s(); t < end; t = sim_time_s()) {
            driver->tick(TICK_S);
            if (key && t >= next_key) {
                cockpit->press(key);
                next_key += key_every_s;
            }
        }
    }
};

void journal_figures(const char* what, const nlohmann::json& before, const nlohmann::json& after) {
    const double hours = (after["sim_time_s"].get<double>() - before["sim_time_s"].get<double>()) / HOUR_S;
    const double entries = after["entries"].get<double>() - before["entries"].get<double>();
    const double bytes = after["entry_bytes"].get<double>() - before["entry_bytes"].get<double>();
    std::printf("journal, %-24s %+7.0f entries, %+8.0f bytes per simulated hour (%.1f h flown; %zu entries in all; "
                "database copies %zu bytes, once)\n",
                what, entries / hours, bytes / hours, hours, after["entries"].get<size_t>(),
                after["file_bytes"].get<size_t>());
}

} // namespace

int main() {
    const fs::path base = fs::temp_directory_path() / ("session-bench-" + std::to_string(::getpid()));
    const fs::path script = base.string() + ".scn";

    // An hour at 1x, a page key every 30 simulated seconds, then saved.
    {
        Run r(base);
        const auto before = r.cockpit->session_figures();
        r.fly(HOUR_S, "PROG", 30);
        journal_figures("1x, a key every 30 s:", before, r.cockpit->session_figures());
        CockpitFile f = r.cockpit->session_script();
        const size_t databases = r.cockpit->session_figures()["file_bytes"].get<size_t>();
        std::ofstream(script, std::ios::binary) << f.bytes;
        std::printf("saved script of that hour:                 %9zu bytes (%zu without the %zu bytes of databases it "
                    "embeds), %zu lines\n",
                    f.bytes.size(), f.bytes.size() - databases, databases,
                    static_cast<size_t>(std::count(f.bytes.begin(), f.bytes.end(), '\n')));
    }
    // Played by the script runner, now that no cockpit holds the gauges.
    {
        ScenarioOptions options;
        options.gauge_dir = BENCH_GAUGE_DIR;
        std::ostringstream out;
        const auto t0 = Clock::now();
        const int code = run_scenario(script.string(), options, out);
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        std::printf("panelhost run of that hour:                %9.2f s, exit %d: %s", s, code, out.str().c_str());
        fs::remove(script);
    }

    // Two hours at 64x without a key: the journal, and the track.
    {
        Run r(base);
        r.cockpit->control({{"action", "acceleration"}, {"value", 64}});
        const auto before = r.cockpit->session_figures();
        r.fly(2 * HOUR_S);
        const auto after = r.cockpit->session_figures();
        journal_figures("64x, no key:", before, after);
        const size_t gpx = r.cockpit->track_file(false).bytes.size();
        const size_t kml = r.cockpit->track_file(true).bytes.size();
        const size_t seen = after["track_points_seen"], kept = after["track_points_kept"];
        std::printf("track of 2 h at 64x: %zu points flown, %zu kept; GPX %zu bytes, KML %zu bytes "
                    "(a point a frame: about %zu bytes of GPX)\n",
                    seen, kept, gpx, kml, kept ? gpx / kept * seen : 0);
    }
    return 0;
}
