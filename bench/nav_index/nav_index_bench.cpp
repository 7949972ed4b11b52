// Area queries of the cockpit's map (GET /api/navaids) over a world-size
// database.
//
// Writes a waypoint database of 100,000 records (fixes, VORs, NDBs, DMEs,
// approach aids) and an airport database of 30,000 airports with their runway
// lines into a temporary folder: half of the records spread over the
// inhabited latitudes, half crowded into two regions the size of the United
// States and Europe, as real data is. Then measures in one run:
//   - building the index (the first query after a database changed), and
//   - answering the map's requests whole (parameters read, index queried,
//     JSON written) through the cockpit's request handler, for views of
//     several ranges centred at random in the crowded regions, with the
//     kinds the page asks for at that range, and over the antimeridian.
// Prints the median and the slowest answer of each view size, the points
// returned, and the answer's size. A view should be answered in a few
// milliseconds.
//
// Usage: nav_index_bench [views]   (default 200 per range)
#include "panelhost/server/cockpit.h"
#include "panelhost/server/cockpit_api.h"
#include "panelhost/server/nav_index.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace panelhost::server;

namespace {

constexpr int WAYPOINTS = 100000;
constexpr int AIRPORTS = 30000;

// Deterministic pseudo-random numbers (a fixed LCG): every run builds the
// same files and asks for the same views.
uint32_t lcg_state = 20261212;
double uniform() {
    lcg_state = lcg_state * 1664525u + 1013904223u;
    return (lcg_state >> 8) / double(1u << 24);
}
double between(double lo, double hi) { return lo + (hi - lo) * uniform(); }

// Where records go: a spread and two crowded regions (south, west, north, east).
struct Region {
    double south, west, north, east;
};
constexpr Region SPREAD = {-55, -180, 70, 180};
constexpr Region CROWDED[] = {{25, -125, 50, -67}, {36, -10, 60, 30}};

void position(char* buf, size_t size) {
    const Region& r = uniform() < 0.5 ? SPREAD : CROWDED[uniform() < 0.6 ? 0 : 1];
    double lat = between(r.south, r.north), lon = between(r.west, r.east);
    double alat = std::fabs(lat), alon = std::fabs(lon);
    std::snprintf(buf, size, "%c %d %06.3f %c %d %06.3f", lat < 0 ? 'S' : 'N', int(alat), (alat - int(alat)) * 60,
                  lon < 0 ? 'W' : 'E', int(alon), (alon - int(alon)) * 60);
}

std::string ident(int i, int width) {
    std::string s(width, 'A');
    for (int k = width - 1; k >= 0; k--, i /= 26) s[k] = static_cast<char>('A' + i % 26);
    return s;
}

void write_databases(const fs::path& folder) {
    static const char* descriptions[] = {"FIX", "FIX", "FIX", "FIX", "FIX", "FIX", "VOR_SOME_VORTAC",
                                         "NDB_SOME_NDB", "DME_SOME_DME", "ILS-cat-I_ABCD_09"};
    char pos[64];
    std::ofstream nav(folder / "navdata.fmc");
    for (int i = 0; i < WAYPOINTS; ++i) {
        position(pos, sizeof pos);
        nav << ident(i, 5) << ' ' << descriptions[i % 10] << ' ' << pos << '\n';
    }
    std::ofstream air(folder / "airdata.fmc");
    for (int i = 0; i < AIRPORTS; ++i) {
        position(pos, sizeof pos);
        air << ident(i, 4) << " Some_Field " << pos << "\n09 8000 ASPH ---.--\n27 8000 ASPH ---.--\n- - - -\n";
    }
    for (const char* f : {"siddata.fmc", "stardata.fmc"}) std::ofstream(folder / f);
}

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

} // namespace

int main(int argc, char** argv) {
    int views = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    fs::path folder = fs::temp_directory_path() / ("nav-index-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    write_databases(folder);

    // The cockpit is not started (which would copy the samples from its data
    // folder into its run folder): the handler only needs the index of the
    // databases already in the run folder.
    CockpitConfig config;
    config.data_dir = folder.string();
    config.run_dir = folder.string();
    Cockpit cockpit(config);
    CockpitApi api(cockpit);

    auto t0 = Clock::now();
    size_t records = cockpit.nav_index()->size();
    std::printf("index of %zu records built in %.1f ms\n", records, ms_since(t0));

    // View sizes the map asks for, by range (nautical miles from the centre
    // to the nearest edge of a 4:3 view), and the kinds it shows there.
    struct View {
        double range_nm;
        const char* kinds;
    };
    const View sizes[] = {
        {20, "airport,vor,ndb,dme,approach,fix"},
        {80, "airport,vor,ndb,dme"},
        {160, "airport,vor"},
        {300, "airport,vor"},
        {600, "vor"},
    };
    std::printf("%8s  %-34s %10s %10s %10s %10s\n", "range", "kinds", "median ms", "max ms", "points", "bytes");
    for (const View& v : sizes) {
        std::vector<double> times;
        double points = 0, bytes = 0;
        for (int i = 0; i < views; ++i) {
            const Region& r = CROWDED[i % 2];
            double lat = between(r.south, r.north), lon = between(r.west, r.east);
            double dlat = v.range_nm / 60.0, dlon = dlat * 4 / 3 / std::cos(lat * M_PI / 180);
            char box[128];
            std::snprintf(box, sizeof box, "%.4f,%.4f,%.4f,%.4f", lat - dlat, lon - dlon, lat + dlat, lon + dlon);
            auto t = Clock::now();
            ApiResponse a = api.handle({"GET", "/api/navaids", {{"bbox", box}, {"kinds", v.kinds}}, ""});
            times.push_back(ms_since(t));
            if (a.status != 200) {
                std::printf("refused %s: %s\n", box, a.body.c_str());
                return 1;
            }
            points += std::count(a.body.begin(), a.body.end(), '[') - 2;
            bytes += a.body.size();
        }
        std::sort(times.begin(), times.end());
        std::printf("%5.0f nm  %-34s %10.3f %10.3f %10.0f %10.0f\n", v.range_nm, v.kinds, times[times.size() / 2],
                    times.back(), points / views, bytes / views);
    }
    t0 = Clock::now();
    ApiResponse a = api.handle({"GET", "/api/navaids", {{"bbox", "-25,170,-5,-170"}}, ""});
    std::printf("over the antimeridian (20 x 20 degrees): %.3f ms, status %d, %zu bytes\n", ms_since(t0), a.status,
                a.body.size());
    fs::remove_all(folder);
    return 0;
}
