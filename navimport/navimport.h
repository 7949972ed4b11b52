// Navigation data importer: turns X-Plane format navigation data (as shipped
// by X-Plane and by FlightGear) into the four text databases the flight
// management gauge reads: "navdata.fmc" (fixes and navaids), "airdata.fmc"
// (airports with their runway ends), and, when terminal procedures are given,
// "siddata.fmc" and "stardata.fmc".
//
// Inputs, each plain or gzip-compressed (recognised by its content):
//   apt.dat  versions 1000 and 1100 (and later ones with the same rows):
//            land airports, their land runways with both ends, the 1100
//            reference-point metadata;
//   nav.dat  versions 810 and 1100 (1150, 1200 read as 1100): NDB, VOR, DME
//            and ILS/LOC localizers; localizers also give each runway end its
//            frequency;
//   fix.dat  versions 600 and 1100 (1101, 1200 read as 1100);
//   a CIFP folder (optional): one "<airport>.dat" per airport whose `SID:` and
//            `STAR:` lines become procedures;
//   awy.dat  (optional) versions 640 and 1100: the airways, written for the
//            host (not the gauge) as "airways.txt" beside the databases, for
//            route strings ("KSEA SEA V23 BTG KPDX") imported into plans.
//
// Everything the gauge cannot read back correctly is left out and counted by
// reason in the report; nothing is ever written half-broken. The importer runs
// on the build machine or the pilot's machine, not inside the gauge, so it
// uses the standard library freely, and threads: apt.dat is inflated on one
// thread and parsed on another while a third reads nav.dat and fix.dat.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace navimport {

// Which part of the world to keep. Airports are kept by their reference
// position, fixes and navaids by their own position; procedures follow their
// airport.
struct Region {
    enum class Kind { world, box, around_airports };
    Kind kind = Kind::world;
    // Kind::box: degrees; west > east means the box crosses the 180th meridian.
    double south = -90, west = -180, north = 90, east = 180;
    // Kind::around_airports: everything within radius_nm (nautical miles) of
    // any of these airports (apt.dat identifiers).
    std::vector<std::string> airports;
    double radius_nm = 0;
};

// Where the inputs are. apt, nav and fix are required; cifp_dir and awy may
// be empty.
struct Sources {
    std::string apt;
    std::string nav;
    std::string fix;
    std::string cifp_dir;
    std::string awy;
};

struct Options {
    Sources sources;
    std::string output_dir = ".";
    Region region;
    // Called now and then during the import with the stage ("apt.dat",
    // "nav.dat", "fix.dat", "CIFP", "writing") and the fraction done (0..1).
    // The inputs are read on two threads, so calls may come from either, but
    // never two at a time.
    std::function<void(const std::string& stage, double fraction)> progress;
};

// Records of one reason, with the first few identifiers as examples.
struct ReasonCount {
    std::string reason;
    long count = 0;
    std::vector<std::string> examples;
};

struct Report {
    bool ok = false;
    std::string error;  // why the import failed (ok == false); nothing was written then

    int apt_version = 0, nav_version = 0, fix_version = 0;

    long navdata_records = 0;   // lines of navdata.fmc
    long navdata_idents = 0;    // distinct identifiers in it
    long airports = 0;          // airports in airdata.fmc
    long runway_ends = 0;       // runway records in airdata.fmc
    long runway_ends_with_ils = 0;
    long sids = 0, stars = 0;   // procedures offered (sentinel records not counted)
    bool procedures_written = false;
    int awy_version = 0;
    long airway_legs = 0, airways = 0;   // lines of airways.txt, distinct airway names
    bool airways_written = false;
    long outside_region = 0;    // records left out because of the region (not an error)

    std::vector<ReasonCount> rejected;  // could not be represented, by reason
    std::vector<ReasonCount> merged;    // duplicates of a written record, folded into it
    std::vector<std::string> files_written;
};

// Reads the sources, writes the databases into options.output_dir (each file
// first under a temporary name, then renamed over the old one) and reports.
// On a fatal error (an input missing or unreadable, an unsupported version,
// an output that cannot be written) report.ok is false and no database file
// is replaced.
Report import_navdata(const Options& options);

// The report as text for people: counts, versions, and each reason with its
// count and examples.
std::string format_report(const Report& report);

// The usual locations of the three inputs under a FlightGear data folder
// (FG_ROOT, e.g. /usr/share/games/flightgear) and an X-Plane 11/12 folder
// (with its CIFP folder and airway file when there are).

// The host's airway file written beside the databases (navimport/README.md).
constexpr const char* AIRWAY_FILE = "airways.txt";
Sources flightgear_sources(const std::string& fg_root);
Sources xplane_sources(const std::string& xplane_root);

// The importer's command line, shared by the navimport tool and the panel
// host's `panelhost navdata import`, so both take the same words:
//
//   [--flightgear [FG_ROOT] | --xplane XPLANE_ROOT]
//   [--apt FILE] [--nav FILE] [--fix FILE] [--cifp DIR] [--awy FILE]
//   [--box SOUTH,WEST,NORTH,EAST | --airports ID,ID,... --radius NM]
//   [--out DIR] [--quiet]
//
// Explicit --apt/--nav/--fix/--cifp/--awy override what --flightgear or --xplane
// found, whatever their order; with no source at all, FlightGear's usual
// folder is read. --flightgear and --xplane exclude each other, as do --box
// and --airports. The box is four finite numbers in degrees (west > east
// crosses the 180th meridian); the radius a finite number of nautical miles
// above 0, required with --airports.

constexpr const char* DEFAULT_FLIGHTGEAR_ROOT = "/usr/share/games/flightgear";

struct CommandLine {
    Options options;        // no progress callback; run_import adds one
    bool quiet = false;     // --quiet: no progress
    bool help = false;      // --help or -h: print the usage, import nothing
    std::string error;      // a usage error, for people; empty when the words were understood
};

// Declares these words on a CLI11 app (the navimport program's, or the
// `navdata import` subcommand of the panel host's); once the app has parsed
// them, `line` holds the options. `line` must outlive the app.
void add_command_line(CLI::App& app, CommandLine& line);

// The words alone, for tests: the options, or the usage error, or help.
CommandLine parse_command_line(const std::vector<std::string>& args);

// Imports what a parsed command line says, with progress on err (unless
// --quiet), and prints the report and the files written on out. Returns 0
// imported, 1 the import failed (said on err as "program: why").
int run_import(CommandLine& line, const std::string& program, std::ostream& out, std::ostream& err);

// The whole command: parses args (the words after the program's name),
// imports with progress on err (unless --quiet), prints the report and the
// files written on out. Returns the exit status: 0 imported (or --help),
// 1 the import failed (said on err), 2 a usage error (said on err with the
// usage). Progress goes to err one line per tenth of a stage, or, when err
// is std::cerr on a terminal, as one line rewritten in place.
int run_command_line(const std::vector<std::string>& args, const std::string& program, std::ostream& out,
                     std::ostream& err);

}  // namespace navimport
