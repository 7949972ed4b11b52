// Lookup speed of the navigation database readers.
//
// Builds a world-size waypoint database (136,000 records, about 5 MB,
// identifiers sorted) and a world-size airport database (28,000 airports with
// their runway lines) in a temporary folder, then measures in one run:
//   - a waypoint lookup of the file's last identifier, and
//   - an airport lookup of the file's last airport,
// each against a plain sequential read()+memchr line count of the same file,
// with the file in the disk cache. Prints the median of several runs of each
// and their ratio; the readers should stay within 1.2 times the plain read.
//
// Usage: navdata_bench [runs]   (default 21)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fmc/frame/fmc_state.h"
#include "fmc/frame/text.h"
#include "fmc/navdata/navdata.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int WAYPOINT_RECORDS = 136000;
constexpr int AIRPORTS = 28000;
constexpr size_t READ_BLOCK = 64 * 1024;

// Deterministic pseudo-random numbers (a fixed LCG), so every run builds the
// same files.
uint32_t lcg_state = 12345;
uint32_t next_random() {
    lcg_state = lcg_state * 1664525u + 1013904223u;
    return lcg_state >> 8;
}

// Identifier number i as fixed-width capitals; fixed width keeps byte order
// equal to number order.
std::string ident(int i, int width) {
    std::string s(width, 'A');
    for (int k = width - 1; k >= 0; k--, i /= 26) s[k] = static_cast<char>('A' + i % 26);
    return s;
}

std::string coordinate_words() {
    char buf[64];
    snprintf(buf, sizeof buf, "%c %u %u.%02u %c %u %u.%02u", next_random() % 2 ? 'N' : 'S', next_random() % 90,
             next_random() % 60, next_random() % 100, next_random() % 2 ? 'E' : 'W', next_random() % 180,
             next_random() % 60, next_random() % 100);
    return buf;
}

std::string last_waypoint;
std::string last_airport;

void write_waypoints(const char* name) {
    static const char* kinds[] = {"FIX", "VOR", "NDB", "VORDME", "WPT"};
    std::string out;
    for (int i = 0; i < WAYPOINT_RECORDS; i++) {
        // About one identifier in eight has a second record, as navaids and
        // fixes of one name in different regions do.
        int number = i - (i % 8 == 1 ? 1 : 0);
        std::string id = ident(number, 5);
        out += id + " " + kinds[next_random() % 5] + "_" + ident(next_random() % 500, 3) + " " + coordinate_words() +
               "\n";
        last_waypoint = id;
    }
    FILE* f = fopen(name, "wb");
    fwrite(out.data(), 1, out.size(), f);
    fclose(f);
}

void write_airports(const char* name) {
    std::string out;
    for (int i = 0; i < AIRPORTS; i++) {
        std::string id = ident(i, 4);
        out += id + " AIRPORT " + coordinate_words() + "\n";
        int runways = 1 + next_random() % 6;
        for (int r = 0; r < runways; r++) {
            char line[64];
            snprintf(line, sizeof line, "%02u%c %u ILS %u.%02u\n", 1 + next_random() % 36, "LRC"[next_random() % 3],
                     3000 + next_random() % 9000, 108 + next_random() % 10, next_random() % 100);
            out += line;
        }
        out += "- - - -\n";
        last_airport = id;
    }
    FILE* f = fopen(name, "wb");
    fwrite(out.data(), 1, out.size(), f);
    fclose(f);
}

// The yardstick: read the whole file in 64 KiB blocks and count its lines.
long count_lines(const char* name) {
    static char block[READ_BLOCK];
    int fd = open(name, O_RDONLY);
    if (fd < 0) return -1;
    long lines = 0;
    ssize_t got;
    while ((got = read(fd, block, sizeof block)) > 0) {
        const char* p = block;
        const char* end = block + got;
        while ((p = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr) {
            lines++;
            p++;
        }
    }
    close(fd);
    return lines;
}

template <typename F>
double seconds_of(F&& f) {
    auto t0 = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Figures {
    double lookup_s;
    double plain_s;
};

// Alternates the two measurements so both see the same machine state.
template <typename Lookup>
Figures measure(const char* file, int runs, Lookup&& lookup) {
    std::vector<double> lookups, plains;
    count_lines(file);  // into the disk cache
    lookup();
    for (int r = 0; r < runs; r++) {
        plains.push_back(seconds_of([&] { count_lines(file); }));
        lookups.push_back(seconds_of(lookup));
    }
    return {median(lookups), median(plains)};
}

void report(const char* what, const char* file, const Figures& f) {
    double mb = static_cast<double>(fs::file_size(file)) / (1024.0 * 1024.0);
    printf("%-34s %7.2f ms  (%6.0f MiB/s)\n", what, f.lookup_s * 1e3, mb / f.lookup_s);
    printf("%-34s %7.2f ms  (%6.0f MiB/s)\n", "  plain read()+memchr line count", f.plain_s * 1e3, mb / f.plain_s);
    printf("%-34s %7.2f   (target <= 1.2)\n\n", "  ratio lookup / plain", f.lookup_s / f.plain_s);
}

}  // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 21;
    fs::path dir = fs::temp_directory_path() / ("navdata_bench_" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::current_path(dir);

    write_waypoints("navdata.fmc");
    write_airports("airdata.fmc");
    printf("navdata.fmc: %d records, %.2f MiB; airdata.fmc: %d airports, %ld lines, %.2f MiB; %d runs, medians\n\n",
           WAYPOINT_RECORDS, static_cast<double>(fs::file_size("navdata.fmc")) / (1024.0 * 1024.0), AIRPORTS,
           count_lines("airdata.fmc"), static_cast<double>(fs::file_size("airdata.fmc")) / (1024.0 * 1024.0), runs);

    fmc_reset_state();
    bool ok = true;
    Figures way = measure("navdata.fmc", runs, [&] {
        copy_text(fmc.entry_text, last_waypoint.c_str());
        ok = ok && lookup_waypoint(1, LOOKUP_PILOT_CHOOSES) == 0;
    });
    report(("lookup_waypoint(\"" + last_waypoint + "\")").c_str(), "navdata.fmc", way);

    Figures air = measure("airdata.fmc", runs, [&] {
        ok = ok && find_airport(DEPARTURE_SIDE, last_airport.c_str(), AIRPORT_REPORTING, nullptr, nullptr);
    });
    report(("find_airport(\"" + last_airport + "\")").c_str(), "airdata.fmc", air);

    fs::current_path(fs::temp_directory_path());
    fs::remove_all(dir);
    if (!ok) {
        printf("a lookup did not find its identifier\n");
        return 1;
    }
    return 0;
}
