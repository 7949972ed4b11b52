// navimport: command-line front of the navigation data importer.
//
//   navimport [--flightgear [FG_ROOT] | --xplane XPLANE_ROOT]
//             [--apt FILE] [--nav FILE] [--fix FILE] [--cifp DIR]
//             [--box SOUTH,WEST,NORTH,EAST | --airports ID,ID,... --radius NM]
//             [--out DIR] [--quiet]
//
// Explicit --apt/--nav/--fix/--cifp override what --flightgear or --xplane
// found. Progress goes to stderr, the report to stdout. Exit status 0 on
// success, 1 when the import failed, 2 on a usage error.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "navimport/navimport.h"

namespace {

constexpr const char* DEFAULT_FG_ROOT = "/usr/share/games/flightgear";

void usage() {
    std::cerr <<
        "usage: navimport [--flightgear [FG_ROOT] | --xplane XPLANE_ROOT]\n"
        "                 [--apt FILE] [--nav FILE] [--fix FILE] [--cifp DIR]\n"
        "                 [--box SOUTH,WEST,NORTH,EAST | --airports ID,ID,... --radius NM]\n"
        "                 [--out DIR] [--quiet]\n"
        "Writes navdata.fmc and airdata.fmc (and siddata.fmc, stardata.fmc with --cifp) into DIR\n"
        "(default: the current folder). Inputs may be gzip-compressed.\n";
}

bool parse_numbers(const std::string& text, double* out, int count) {
    std::stringstream ss(text);
    std::string item;
    int n = 0;
    while (std::getline(ss, item, ',')) {
        if (n == count) return false;
        char* end = nullptr;
        out[n] = std::strtod(item.c_str(), &end);
        if (end == item.c_str() || *end != '\0') return false;
        ++n;
    }
    return n == count;
}

}  // namespace

int main(int argc, char** argv) {
    navimport::Options options;
    navimport::Sources explicit_sources;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](const char* what) -> std::string {
            if (i + 1 >= argc) {
                std::cerr << "navimport: " << arg << " needs " << what << "\n";
                usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--flightgear") {
            std::string root = (i + 1 < argc && argv[i + 1][0] != '-') ? argv[++i] : DEFAULT_FG_ROOT;
            options.sources = navimport::flightgear_sources(root);
        } else if (arg == "--xplane") {
            options.sources = navimport::xplane_sources(value("a folder"));
        } else if (arg == "--apt") {
            explicit_sources.apt = value("a file");
        } else if (arg == "--nav") {
            explicit_sources.nav = value("a file");
        } else if (arg == "--fix") {
            explicit_sources.fix = value("a file");
        } else if (arg == "--cifp") {
            explicit_sources.cifp_dir = value("a folder");
        } else if (arg == "--out") {
            options.output_dir = value("a folder");
        } else if (arg == "--box") {
            double v[4];
            if (!parse_numbers(value("SOUTH,WEST,NORTH,EAST"), v, 4)) {
                std::cerr << "navimport: --box takes four numbers SOUTH,WEST,NORTH,EAST in degrees\n";
                return 2;
            }
            options.region.kind = navimport::Region::Kind::box;
            options.region.south = v[0];
            options.region.west = v[1];
            options.region.north = v[2];
            options.region.east = v[3];
        } else if (arg == "--airports") {
            std::stringstream ss(value("a list of airport identifiers"));
            std::string id;
            while (std::getline(ss, id, ','))
                if (!id.empty()) options.region.airports.push_back(id);
            options.region.kind = navimport::Region::Kind::around_airports;
        } else if (arg == "--radius") {
            double r;
            if (!parse_numbers(value("nautical miles"), &r, 1)) {
                std::cerr << "navimport: --radius takes a number of nautical miles\n";
                return 2;
            }
            options.region.radius_nm = r;
        } else if (arg == "--quiet") {
            quiet = true;
        } else if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        } else {
            std::cerr << "navimport: unknown argument " << arg << "\n";
            usage();
            return 2;
        }
    }
    if (!explicit_sources.apt.empty()) options.sources.apt = explicit_sources.apt;
    if (!explicit_sources.nav.empty()) options.sources.nav = explicit_sources.nav;
    if (!explicit_sources.fix.empty()) options.sources.fix = explicit_sources.fix;
    if (!explicit_sources.cifp_dir.empty()) options.sources.cifp_dir = explicit_sources.cifp_dir;
    if (options.sources.apt.empty() && options.sources.nav.empty() && options.sources.fix.empty())
        options.sources = navimport::flightgear_sources(DEFAULT_FG_ROOT);
    if (options.region.kind == navimport::Region::Kind::around_airports && !(options.region.radius_nm > 0)) {
        std::cerr << "navimport: --airports needs --radius NM\n";
        return 2;
    }

    if (!quiet) {
        bool tty = isatty(STDERR_FILENO);
        options.progress = [tty, last_stage = std::string(), last_tenth = -1](const std::string& stage,
                                                                              double f) mutable {
            int percent = static_cast<int>(f * 100 + 0.5);
            if (tty) {
                std::fprintf(stderr, "\r%-10s %3d%%", stage.c_str(), percent);
                if (f >= 1.0) std::fputc('\n', stderr);
            } else {
                // Into a log: one line per tenth.
                int tenth = static_cast<int>(f * 10);
                if (stage != last_stage) last_tenth = -1;
                if (tenth != last_tenth) std::fprintf(stderr, "%s %d%%\n", stage.c_str(), percent);
                last_tenth = tenth;
                last_stage = stage;
            }
            std::fflush(stderr);
        };
    }
    navimport::Report report = navimport::import_navdata(options);
    if (!report.ok) {
        std::cerr << "navimport: " << report.error << "\n";
        return 1;
    }
    std::cout << navimport::format_report(report);
    for (const std::string& f : report.files_written) std::cout << "wrote " << f << "\n";
    return 0;
}
