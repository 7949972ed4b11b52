// The importer's command line: one parser for the navimport tool and for
// `panelhost navdata import`, so the two can never drift apart.
//
// Accepted words (in any order; each option once unless said otherwise):
//   --flightgear [FG_ROOT]   FlightGear's data folder; the folder word is
//                            optional and taken only when it does not start
//                            with '-' (default /usr/share/games/flightgear)
//   --xplane XPLANE_ROOT     an X-Plane 11/12 folder
//   --apt FILE, --nav FILE, --fix FILE, --cifp DIR, --awy FILE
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
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "command_line/command_line.h"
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

// The words as given, before they become Options.
struct Words {
    std::string flightgear_root;  // "" with --flightgear alone: the usual folder
    std::string xplane_root;
    Sources explicit_sources;     // --apt, --nav, --fix, --cifp
    CLI::Option* flightgear = nullptr;
    CLI::Option* xplane = nullptr;
};

// Sources, explicit inputs over the folder's, whatever their order; with no
// input at all the three come from FlightGear's usual folder.
Sources resolve_sources(const Words& w) {
    Sources sources;
    if (w.flightgear->count())
        sources = flightgear_sources(w.flightgear_root.empty() ? DEFAULT_FLIGHTGEAR_ROOT : w.flightgear_root);
    else if (w.xplane->count())
        sources = xplane_sources(w.xplane_root);
    const Sources& e = w.explicit_sources;
    if (!e.apt.empty()) sources.apt = e.apt;
    if (!e.nav.empty()) sources.nav = e.nav;
    if (!e.fix.empty()) sources.fix = e.fix;
    if (!e.cifp_dir.empty()) sources.cifp_dir = e.cifp_dir;
    if (!e.awy.empty()) sources.awy = e.awy;
    if (sources.apt.empty() && sources.nav.empty() && sources.fix.empty()) {
        // Only --cifp (or nothing) given: the three inputs from FlightGear's usual folder.
        Sources fg = flightgear_sources(DEFAULT_FLIGHTGEAR_ROOT);
        sources.apt = fg.apt;
        sources.nav = fg.nav;
        sources.fix = fg.fix;
        if (sources.awy.empty()) sources.awy = fg.awy;
    }
    return sources;
}

}  // namespace

void add_command_line(CLI::App& app, CommandLine& line) {
    app.footer(
        "Writes navdata.fmc and airdata.fmc (and siddata.fmc, stardata.fmc with --cifp; the host's\n"
        "airways.txt from awy.dat) into DIR\n"
        "(default: the current folder). Inputs may be gzip-compressed. Without any input option\n"
        "FlightGear's data under " +
        std::string(DEFAULT_FLIGHTGEAR_ROOT) + " is read.");
    auto words = std::make_shared<Words>();
    Region& region = line.options.region;
    words->flightgear = app.add_option("--flightgear", words->flightgear_root,
                                       "FlightGear's data folder (default " + std::string(DEFAULT_FLIGHTGEAR_ROOT) + ")")
                            ->type_name("FG_ROOT")
                            ->expected(0, 1);
    words->xplane = app.add_option("--xplane", words->xplane_root, "an X-Plane 11/12 folder")
                        ->type_name("XPLANE_ROOT")
                        ->excludes(words->flightgear);
    Sources& e = words->explicit_sources;
    app.add_option("--apt", e.apt, "apt.dat, over the folder's")->type_name("FILE");
    app.add_option("--nav", e.nav, "nav.dat, over the folder's")->type_name("FILE");
    app.add_option("--fix", e.fix, "fix.dat, over the folder's")->type_name("FILE");
    app.add_option("--cifp", e.cifp_dir, "a CIFP folder: SIDs and STARs")->type_name("DIR");
    app.add_option("--awy", e.awy, "awy.dat: the airways, for route strings (airways.txt)")->type_name("FILE");
    CLI::Option* box = app.add_option_function<std::string>(
                              "--box",
                              [&region](const std::string& text) {
                                  double b[4];
                                  if (!parse_numbers(text, b, 4))
                                      throw CLI::ValidationError("--box", "takes four numbers SOUTH,WEST,NORTH,EAST in degrees");
                                  region.kind = Region::Kind::box;
                                  region.south = b[0];
                                  region.west = b[1];
                                  region.north = b[2];
                                  region.east = b[3];
                              },
                              "keep this box only, degrees (west > east crosses the 180th meridian)")
                           ->type_name("SOUTH,WEST,NORTH,EAST");
    CLI::Option* airports = app.add_option_function<std::string>(
                                   "--airports",
                                   [&region](const std::string& text) {
                                       std::stringstream ss(text);
                                       for (std::string id; std::getline(ss, id, ',');)
                                           if (!id.empty()) region.airports.push_back(id);
                                       if (region.airports.empty())
                                           throw CLI::ValidationError("--airports", "needs at least one airport identifier");
                                       region.kind = Region::Kind::around_airports;
                                   },
                                   "keep what lies within --radius of these airports (apt.dat identifiers)")
                                ->type_name("ID,ID,...")
                                ->excludes(box);
    CLI::Option* radius = app.add_option_function<std::string>(
                                 "--radius",
                                 [&region](const std::string& text) {
                                     double r;
                                     if (!parse_numbers(text, &r, 1) || !(r > 0))
                                         throw CLI::ValidationError("--radius", "takes a number of nautical miles above 0");
                                     region.radius_nm = r;
                                 },
                                 "nautical miles around --airports")
                              ->type_name("NM")
                              ->needs(airports);
    airports->needs(radius);
    app.add_option("--out", line.options.output_dir, "where the databases go")
        ->type_name("DIR")
        ->capture_default_str();
    app.add_flag("--quiet", line.quiet, "no progress");
    app.callback([words, &line] { line.options.sources = resolve_sources(*words); });
}

CommandLine parse_command_line(const std::vector<std::string>& args) {
    CommandLine line;
    CLI::App app;
    add_command_line(app, line);
    try {
        command_line::parse(app, args);
    } catch (const CLI::CallForHelp&) {
        line.help = true;
    } catch (const CLI::ParseError& e) {
        line.error = e.what();
    }
    return line;
}

int run_command_line(const std::vector<std::string>& args, const std::string& program, std::ostream& out,
                     std::ostream& err) {
    CLI::App app("", program);
    command_line::use_style(app);
    command_line::add_version_flag(app, program);
    CommandLine line;
    add_command_line(app, line);
    try {
        command_line::parse(app, args);
    } catch (const CLI::ParseError& e) {
        return command_line::report(app, e, program, out, err);
    }
    return run_import(line, program, out, err);
}

int run_import(CommandLine& line, const std::string& program, std::ostream& out, std::ostream& err) {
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
