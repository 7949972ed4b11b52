// The importer's command line: one parser for the navimport tool and for
// `panelhost navdata import`, so the two can never drift apart.
//
// Accepted words (in any order; each option once unless said otherwise):
//   --flightgear [FG_ROOT]   FlightGear's data folder; the folder word is
//                            optional and taken only when it does not start
//                            with '-' (default /usr/share/games/flightgear)
//   --xplane XPLANE_ROOT     an X-Plane 11/12 folder
//   --apt FILE, --nav FILE, --fix FILE, --cifp DIR
//                            single inputs, overriding the folder's
//   --box S,W,N,E            four comma-separated finite numbers, degrees
//   --airports ID,ID,...     comma-separated apt.dat identifiers (empty items
//                            are dropped), with --radius NM (finite, > 0)
//   --out DIR                where the databases go (default ".")
//   --quiet                  no progress
//   --help, -h               the usage, nothing imported
// Anything else is a usage error.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "navimport/navimport.h"

namespace navimport {

namespace {

// "a,b,c" into exactly `count` finite numbers; every item must be a whole
// number text (nothing after it, nothing missing).
bool parse_numbers(const std::string& text, double* out, int count) {
    std::vector<std::string> items;
    std::string::size_type start = 0;
    for (;;) {
        auto comma = text.find(',', start);
        items.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (static_cast<int>(items.size()) != count) return false;
    for (int n = 0; n < count; ++n) {
        const std::string& item = items[static_cast<size_t>(n)];
        char* end = nullptr;
        out[n] = std::strtod(item.c_str(), &end);
        if (item.empty() || end != item.c_str() + item.size() || !std::isfinite(out[n])) return false;
    }
    return true;
}

}  // namespace

const char* command_line_synopsis() {
    return "[--flightgear [FG_ROOT] | --xplane XPLANE_ROOT] [--apt FILE] [--nav FILE] [--fix FILE] "
           "[--cifp DIR] [--box SOUTH,WEST,NORTH,EAST | --airports ID,ID,... --radius NM] [--out DIR] "
           "[--quiet]";
}

std::string usage_text(const std::string& program) {
    return "usage: " + program + " " + command_line_synopsis() +
           "\n"
           "Writes navdata.fmc and airdata.fmc (and siddata.fmc, stardata.fmc with --cifp) into DIR\n"
           "(default: the current folder). Inputs may be gzip-compressed. Without any input option\n"
           "FlightGear's data under " +
           DEFAULT_FLIGHTGEAR_ROOT + " is read.\n";
}

CommandLine parse_command_line(const std::vector<std::string>& args) {
    CommandLine result;
    Options& options = result.options;
    Sources folder_sources;      // from --flightgear or --xplane
    Sources explicit_sources;    // from --apt, --nav, --fix, --cifp
    bool folder_given = false;
    bool region_given = false;
    bool radius_given = false;

    auto fail = [&](const std::string& why) {
        result.error = why;
        return result;
    };

    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // The next word as the option's value; false when there is none.
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) return false;
            into = args[++i];
            return true;
        };
        std::string v;
        if (arg == "--flightgear" || arg == "--xplane") {
            if (folder_given) return fail("--flightgear and --xplane name one data folder, given twice");
            folder_given = true;
            if (arg == "--flightgear") {
                std::string root = DEFAULT_FLIGHTGEAR_ROOT;
                if (i + 1 < args.size() && !args[i + 1].empty() && args[i + 1][0] != '-') root = args[++i];
                folder_sources = flightgear_sources(root);
            } else {
                if (!value(v)) return fail("--xplane needs a folder");
                folder_sources = xplane_sources(v);
            }
        } else if (arg == "--apt" || arg == "--nav" || arg == "--fix") {
            if (!value(v)) return fail(arg + " needs a file");
            (arg == "--apt" ? explicit_sources.apt : arg == "--nav" ? explicit_sources.nav : explicit_sources.fix) = v;
        } else if (arg == "--cifp") {
            if (!value(v)) return fail("--cifp needs a folder");
            explicit_sources.cifp_dir = v;
        } else if (arg == "--out") {
            if (!value(v)) return fail("--out needs a folder");
            options.output_dir = v;
        } else if (arg == "--box") {
            if (region_given) return fail("--box and --airports choose one region, given twice");
            region_given = true;
            double b[4];
            if (!value(v) || !parse_numbers(v, b, 4))
                return fail("--box takes four numbers SOUTH,WEST,NORTH,EAST in degrees");
            options.region.kind = Region::Kind::box;
            options.region.south = b[0];
            options.region.west = b[1];
            options.region.north = b[2];
            options.region.east = b[3];
        } else if (arg == "--airports") {
            if (region_given) return fail("--box and --airports choose one region, given twice");
            region_given = true;
            if (!value(v)) return fail("--airports needs a list of airport identifiers");
            std::stringstream ss(v);
            std::string id;
            while (std::getline(ss, id, ','))
                if (!id.empty()) options.region.airports.push_back(id);
            if (options.region.airports.empty()) return fail("--airports needs at least one airport identifier");
            options.region.kind = Region::Kind::around_airports;
        } else if (arg == "--radius") {
            double r;
            if (!value(v) || !parse_numbers(v, &r, 1) || !(r > 0))
                return fail("--radius takes a number of nautical miles above 0");
            options.region.radius_nm = r;
            radius_given = true;
        } else if (arg == "--quiet") {
            result.quiet = true;
        } else if (arg == "--help" || arg == "-h") {
            result.help = true;
        } else {
            return fail("unknown argument " + arg);
        }
    }

    if (options.region.kind == Region::Kind::around_airports && !radius_given)
        return fail("--airports needs --radius NM");
    if (radius_given && options.region.kind != Region::Kind::around_airports)
        return fail("--radius goes with --airports");

    options.sources = folder_sources;
    if (!explicit_sources.apt.empty()) options.sources.apt = explicit_sources.apt;
    if (!explicit_sources.nav.empty()) options.sources.nav = explicit_sources.nav;
    if (!explicit_sources.fix.empty()) options.sources.fix = explicit_sources.fix;
    if (!explicit_sources.cifp_dir.empty()) options.sources.cifp_dir = explicit_sources.cifp_dir;
    if (options.sources.apt.empty() && options.sources.nav.empty() && options.sources.fix.empty()) {
        // Only --cifp (or nothing) given: the three inputs from FlightGear's usual folder.
        Sources fg = flightgear_sources(DEFAULT_FLIGHTGEAR_ROOT);
        options.sources.apt = fg.apt;
        options.sources.nav = fg.nav;
        options.sources.fix = fg.fix;
    }
    return result;
}

int run_command_line(const std::vector<std::string>& args, const std::string& program, std::ostream& out,
                     std::ostream& err) {
    CommandLine line = parse_command_line(args);
    if (!line.error.empty()) {
        err << program << ": " << line.error << "\n" << usage_text(program);
        return 2;
    }
    if (line.help) {
        out << usage_text(program);
        return 0;
    }

    Options& options = line.options;
    if (!line.quiet) {
        // Rewriting one line in place only makes sense on a terminal; into a
        // log it would be one endless line, so there each tenth gets a line.
        const bool in_place = &err == &std::cerr && isatty(STDERR_FILENO);
        options.progress = [&err, in_place, last_stage = std::string(), last_tenth = -1](const std::string& stage,
                                                                                        double f) mutable {
            int percent = static_cast<int>(f * 100 + 0.5);
            if (in_place) {
                char text[64];
                std::snprintf(text, sizeof text, "\r%-10s %3d%%", stage.c_str(), percent);
                err << text;
                if (f >= 1.0) err << "\n";
            } else {
                int tenth = static_cast<int>(f * 10);
                if (stage != last_stage) last_tenth = -1;
                if (tenth != last_tenth) err << stage << " " << percent << "%\n";
                last_tenth = tenth;
                last_stage = stage;
            }
            err.flush();
        };
    }

    Report report = import_navdata(options);
    if (!report.ok) {
        err << program << ": " << report.error << "\n";
        return 1;
    }
    out << format_report(report);
    for (const std::string& f : report.files_written) out << "wrote " << f << "\n";
    out.flush();
    return 0;
}

}  // namespace navimport
