// The steps of import_navdata (build.cpp), one source file each, and what
// they share: the limits of the gauge's readers, the region test, the words
// and positions as the databases write them, and the one Import record the
// steps fill in turn:
//
//   read_inputs       apt.dat on this thread, nav.dat and fix.dat on another
//   place_region      airport reference positions; the region's centres
//   finish_navdata    navdata.fmc (navdata_step.cpp)
//   build_airdata     airdata.fmc (airdata_step.cpp)
//   build_procedures  siddata.fmc, stardata.fmc (procedures_step.cpp)
//   build_airways     the host's airways.txt (airways_step.cpp)
//   write_outputs     every file under a temporary name, then renamed
//
// Nothing outside navimport/ includes this header.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "navimport/internal.h"

namespace navimport::detail {

constexpr size_t WORD_MAX = 26;            // longest word the gauge reads whole
constexpr size_t PROCEDURE_IDENT_MAX = 23; // leaves room for the "SD|"/"SR|" prefix
constexpr size_t AIRPORT_IDENT_MAX = 4;    // the ROUTE page takes no longer entry
constexpr size_t LATLON_FORM_LENGTH = 8;   // "N..."/"S..." this long is read as a typed position
constexpr int MAX_PER_IDENT = 12;          // rows of the gauge's match table
constexpr int MAX_RUNWAY_ENDS = 15;        // the terminator must come within 16 records
constexpr int MAX_PROCEDURES = 48;         // procedures the SIDs/STARs pages show
constexpr int MAX_PROCEDURE_WAYPOINTS = 12;
constexpr double NEAREST_LIMIT_NM = 400.0; // a procedure waypoint farther away is never taken
constexpr double COLOCATED_NM = 1.0;       // a DME this near its VOR/NDB/localizer is part of it
constexpr const char* NO_FREQUENCY = "---.--";  // six characters, like "110.30"
constexpr const char* TERMINATOR = "- - - -";

struct RegionTest {
    const Region& region;
    std::vector<std::pair<double, double>> centres;  // around_airports

    bool contains(double lat, double lon) const {
        switch (region.kind) {
        case Region::Kind::world:
            return true;
        case Region::Kind::box:
            if (lat < region.south || lat > region.north) return false;
            if (region.west <= region.east) return lon >= region.west && lon <= region.east;
            return lon >= region.west || lon <= region.east;  // across the 180th meridian
        case Region::Kind::around_airports:
            for (auto [clat, clon] : centres)
                if (distance_nm(lat, lon, clat, clon) <= region.radius_nm) return true;
            return false;
        }
        return false;
    }
};

bool printable_word(std::string_view w);
// Why an identifier cannot be a navdata.fmc identifier; empty when it can.
std::string ident_problem(std::string_view ident, size_t max_length);
bool valid_position(double lat, double lon);
// "N 47 26.122 W 122 18.577".
void append_position(std::string& out, double lat, double lon);

struct OutputFile {
    std::string name;
    std::string text;
};

// navdata.fmc from the fixes and navaids read, with what was left out.
struct NavdataOut {
    std::string text;
    // Kept positions by identifier, for checking procedure waypoints (only
    // filled when there are procedures).
    std::unordered_map<std::string, std::vector<std::pair<double, double>>> kept;
    Tally rejected, merged;
    long records = 0, idents = 0, outside_region = 0;
};

// One import: its options, what was read, and what the steps made so far.
struct Import {
    explicit Import(const Options& o) : options(o), region{o.region, {}} {}

    const Options& options;
    Report report;
    Tally rejected, merged;
    RegionTest region;
    bool want_procedures = false;        // a CIFP folder is given
    bool region_needs_airports = false;  // the region is drawn around airports
    NavData nav;
    FixData fix;
    AptData apt;
    AwyData awy;
    NavdataOut navout;
    std::vector<bool> has_position;                           // by index into apt.airports
    std::unordered_map<std::string, size_t> first_airport;    // identifier -> first index into apt.airports
    std::unordered_map<std::string, const Airport*> written_airports;  // in airdata.fmc (with procedures)
    std::vector<OutputFile> outputs;     // the databases, in the order they are written
    std::string error;                   // why a step failed

    bool fail(const std::string& why) {
        error = why;
        return false;
    }
};

// navdata.fmc from the fixes and navaids read.
void build_navdata(const NavData& nav, const FixData& fix, const RegionTest& region, bool want_procedures,
                   NavdataOut& out);
// Takes navdata.fmc (building it now when the region needed the airports).
void finish_navdata(Import& im);
void build_airdata(Import& im);
bool build_procedures(Import& im);
void build_airways(Import& im);

}  // namespace navimport::detail
