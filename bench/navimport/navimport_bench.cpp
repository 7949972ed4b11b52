// Converts the whole world from Debian's flightgear-data-base (about 34,000
// airports, 136,000 fixes and navaids) and compares the time with simply
// decompressing the three inputs, as zcat would (measured here with zlib,
// reading into a buffer that is thrown away). Target: the import takes at
// most twice the decompression time.
//
// usage: navimport_bench [FG_ROOT]   (default /usr/share/games/flightgear)
// Prints "skipped: ..." and exits 0 when the data is not installed.
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "navimport/navimport.h"

namespace fs = std::filesystem;

namespace {

constexpr int RUNS = 5;  // the best of these is reported, against cache and scheduler noise

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Inflates a file completely; returns the uncompressed bytes, -1 on error.
long long decompress(const std::string& path) {
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) return -1;
    gzbuffer(f, 1 << 18);
    std::vector<char> buf(1 << 20);
    long long total = 0;
    int got;
    while ((got = gzread(f, buf.data(), static_cast<unsigned>(buf.size()))) > 0) total += got;
    gzclose(f);
    return got < 0 ? -1 : total;
}

}  // namespace

int main(int argc, char** argv) {
    std::string root = argc > 1 ? argv[1] : "/usr/share/games/flightgear";
    navimport::Sources sources = navimport::flightgear_sources(root);
    for (const std::string& p : {sources.apt, sources.nav, sources.fix}) {
        if (!fs::exists(p)) {
            std::printf("skipped: FlightGear data not installed (%s missing; apt-get install flightgear-data-base)\n",
                        p.c_str());
            return 0;
        }
    }

    fs::path out = fs::temp_directory_path() / "navimport_bench_out";
    fs::create_directories(out);
    navimport::Options options;
    options.sources = sources;
    options.output_dir = out.string();

    // The two measurements alternate, so that both meet the same load of the
    // machine.
    double zcat_best = 1e30, import_best = 1e30;
    long long bytes = 0;
    navimport::Report report;
    for (int run = 0; run < RUNS; ++run) {
        auto start = std::chrono::steady_clock::now();
        bytes = 0;
        for (const std::string& p : {sources.apt, sources.nav, sources.fix}) {
            long long n = decompress(p);
            if (n < 0) {
                std::printf("failed: cannot decompress %s\n", p.c_str());
                return 1;
            }
            bytes += n;
        }
        zcat_best = std::min(zcat_best, seconds_since(start));

        start = std::chrono::steady_clock::now();
        report = navimport::import_navdata(options);
        import_best = std::min(import_best, seconds_since(start));
        if (!report.ok) {
            std::printf("failed: %s\n", report.error.c_str());
            return 1;
        }
    }
    std::error_code ec;
    fs::remove_all(out, ec);

    std::printf("inputs: %s (%.1f MB uncompressed)\n", root.c_str(), bytes / 1e6);
    std::printf("written: %ld navdata records, %ld airports, %ld runway ends\n", report.navdata_records,
                report.airports, report.runway_ends);
    std::printf("decompress only (zcat):  %.3f s\n", zcat_best);
    std::printf("whole-world import:      %.3f s\n", import_best);
    std::printf("ratio import/zcat:       %.2f (target at most 2.00)\n", import_best / zcat_best);
    return 0;
}
