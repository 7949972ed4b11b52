// Navigation data: the waypoint, airport/runway and SID/STAR databases, the
// coordinate parser and the great-circle formula every leg of the route uses.
//
// The databases are plain text files opened by bare name in the host's
// current directory ("navdata.fmc", "airdata.fmc", "siddata.fmc",
// "stardata.fmc"). Every lookup reads its file from the start and closes it
// before returning; nothing of a file is kept between lookups. What a lookup
// finds is left in the FMC state (match table, airport lines, runway lists,
// procedure table) and failures are reported as scratchpad messages; no
// operation here changes `scratchpad_len`.
//
// Positions are decimal degrees, latitude north positive, longitude east
// positive; distances are nautical miles; courses are degrees true.
#pragma once

#include "fmc/cdu/cdu.h"
#include "fmc/frame/fmc_state.h"

// ---------------------------------------------------------------------------
// Waypoints ("navdata.fmc")

// Lookup modes.
constexpr int LOOKUP_PILOT_CHOOSES = 0;   // several matches: list them on CHOOSE DESIRED POINT
constexpr int LOOKUP_SID_WAYPOINT = 98;   // take the match nearest the departure airport, "SD|" prefix
constexpr int LOOKUP_STAR_WAYPOINT = 99;  // take the match nearest the destination airport, "SR|" prefix
constexpr int LOOKUP_TAKE_ROW = 100;      // 100 + row: insert a listed match (no lookup; the route editor's mode)

// Results of lookup_waypoint besides a chosen row (0..11).
constexpr int LOOKUP_FAILED = -1;         // a message is in the scratchpad, nothing to insert
constexpr int LOOKUP_LIST_SHOWN = -2;     // the matches wait on the CHOOSE DESIRED POINT page

constexpr int CHOOSE_POINT_PAGE = PAGE_CHOOSE_FIRST; // CHOOSE DESIRED POINT 1/2
constexpr double NEAREST_MATCH_LIMIT_NM = 400.0; // a procedure waypoint farther from its airport is never taken

// Resolves `fmc.entry_text` for route position `position` (1..route_count;
// only remembered, in `dup_insert_at`, by a mode-0 list).
//
// A text that begins with "N" or "S" and has at least 8 characters is a typed
// latitude/longitude 'Hdd.mm Hddd.mm' and never opens the file; anything else
// is a database identifier. Modes other than 98 and 99 search as mode 0.
//
// Returns the chosen row of the match table (0..11), LOOKUP_LIST_SHOWN (mode
// 0 with several matches: `current_page` is CHOOSE_POINT_PAGE, `dup_last` and
// `dup_insert_at` are set) or LOOKUP_FAILED ("INVALID ENTRY", "FILE NOT FOUND"
// or "DATA NOT FOUND" in the scratchpad).
int lookup_waypoint(int position, int mode);

// Of match rows last_row..0, the one nearest the departure airport (route
// entry 0, mode 98) or the destination airport (entry route_count, mode 99)
// and nearer than NEAREST_MATCH_LIMIT_NM; on equal distances the higher row
// wins. Returns the row, or -1 when no row is near enough.
int pick_nearest_match(int last_row, int mode);

// Leading integer of a text (white space, sign, digits), held within +-1e9 so
// a huge count cannot overflow; 0 when there is none. A procedure record's
// waypoint count is read so.
long leading_integer(const char* text);

// Degrees from a hemisphere word and degree and minute words: minus for
// exactly "S" or "W", plus for any other word; degrees + minutes / 60. Each
// number is read from its leading sign, digits, fraction and exponent; a word
// that does not begin with a number counts as 0.
double parse_coordinate(const char* hemisphere, const char* degrees, const char* minutes);

// Position of match-table row `row` (0..11) in degrees, from its position
// words as parse_coordinate reads them; 0 for a row outside the table.
double match_latitude(int row);
double match_longitude(int row);

// Course and distance of a leg.
struct LegGeometry {
    double course;    // degrees true, -180..+180, initial course at the start
    double distance;  // nautical miles along the great circle, never negative
};

// Napier's analogies on the triangle pole-start-end, in double precision.
// Latitude and longitude differences within one arc-second of zero are moved
// off zero by two arc-seconds so no division meets a zero; a latitude sum of
// exactly zero divides by zero and relies on IEEE infinities (the result is
// still right). Longitudes need no normalisation. When the two latitudes add
// up to a negative number the course is that of the mirrored triangle and
// differs from the great-circle course by a few degrees; the FMC flies that
// course, so it is kept.
LegGeometry leg_geometry(double lat_start, double lon_start, double lat_end, double lon_end);

// ---------------------------------------------------------------------------
// Airports and runways ("airdata.fmc")

constexpr int DEPARTURE_SIDE = 0;
constexpr int DESTINATION_SIDE = 1;

enum AirportLookupForm {
    AIRPORT_REPORTING = 0,  // ROUTE page: failures show "FILE NOT FOUND" / "DATA NOT FOUND"
    AIRPORT_QUIET = 1,      // plan recall: failures show nothing
};

// Columns of a RunwayRecord.
constexpr int RUNWAY_IDENT = 0;
constexpr int RUNWAY_LENGTH = 1;
constexpr int RUNWAY_THIRD_WORD = 2;  // unused by the FMC; one character marks the list's end
constexpr int RUNWAY_FREQUENCY = 3;

// Finds the first line whose first word is `identifier` (exactly, case
// included; compared up to 31 characters) and loads that side's airport fields
// and runway list (`*_runways`, `*_runway_last`, -1 for none). The list ends
// at a record whose third word has one character, at 16 records, or at the
// end of the file. On success the airport's position goes to *lat and *lon
// (either may be null). A lookup that fails changes none of the side's data.
bool find_airport(int side, const char* identifier, AirportLookupForm form, double* lat, double* lon);

// ---------------------------------------------------------------------------
// SIDs and STARs ("siddata.fmc", "stardata.fmc")

// Values of `fmc.procedure_side` as well as the kinds of load_procedures.
enum ProcedureKind {
    PROCEDURE_SID = 1,   // departures of `departure_airport`
    PROCEDURE_STAR = 2,  // arrivals of `destination_airport`
};

// Columns of a ProcedureRecord; waypoint i (0..11) is PROC_FIRST_WAYPOINT + i.
constexpr int PROC_AIRPORT = 0;
constexpr int PROC_NAME = 1;         // empty: the slot holds no procedure
constexpr int PROC_QUALIFIER = 2;
constexpr int PROC_FIRST_WAYPOINT = 3;

// Reads the airport's group of procedures into `fmc.procedures`. The last
// record taken is not offered, so a group of N records offers N - 1; once two
// records are taken the first other word ends the reading. Sets
// `procedure_side`. Returns true when slot 0 holds a procedure; otherwise a
// message is in the scratchpad ("NO SIDs DEFINED" / "NO STARs DEFINED" for a
// missing file, "DATA NOT FOUND" else).
bool load_procedures(ProcedureKind kind);
