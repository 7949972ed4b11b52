// The route model: the one flight plan in memory and every operation that
// edits it, with the leg computations (course, distance, ground-speed estimate,
// flying time) and the progress texts derived from it.
//
// The route lives in the FMC state (fmc/frame/fmc_state.h) as parallel arrays
// indexed 0..53: entry 0 is the departure airport, entry `route_count` the
// destination airport, entries 1..route_count-1 the waypoints in flying order.
// The leg of entry i runs from entry i-1 to entry i; entry 0 has no leg.
// Entries above `route_count` are always empty (texts "", numbers 0), and no
// operation here reads or writes outside the 54-entry table whatever indices
// it is handed.
//
// Times are integers hours x 100 + minutes ("hhmm"), wrapped at 24 hours.
#pragma once

#include <cstddef>

#include "fmc/frame/fmc_state.h"
#include "fmc/navdata/navdata.h"

// ---------------------------------------------------------------------------
// Argument codes.

// insert_waypoint modes are the lookup modes of fmc/navdata/navdata.h: the
// pilot chooses among several matches (LOOKUP_PILOT_CHOOSES), a SID waypoint
// takes the match nearest the departure (LOOKUP_SID_WAYPOINT), a STAR waypoint
// the one nearest the destination (LOOKUP_STAR_WAYPOINT), and
// LOOKUP_TAKE_ROW + row inserts a row of the match table without a lookup.

// delete_waypoint(position + ROUTE_DELETE_SILENT) deletes without marking any
// screen line changed; insert_procedure(index + ROUTE_PROCEDURE_STAR) inserts
// a STAR instead of a SID.
constexpr int ROUTE_DELETE_SILENT = 100;
constexpr int ROUTE_PROCEDURE_STAR = 100;

// Altitude text and value of a newly inserted waypoint (feet).
constexpr const char ROUTE_DEFAULT_ALT_TEXT[] = "10000";
constexpr int ROUTE_DEFAULT_ALT = 10000;

// Range of an altitude the pilot may type (feet, both ends accepted).
constexpr int ROUTE_MIN_ALT = 1000;
constexpr int ROUTE_MAX_ALT = 65000;

// Identifier prefixes of waypoints that a SID or a STAR put into the route.
constexpr const char ROUTE_SID_PREFIX[] = "SD|";
constexpr const char ROUTE_STAR_PREFIX[] = "SR|";

// The largest destination index an insertion may still raise: a route holds
// at most 52 waypoints between its airports.
constexpr int ROUTE_FULL_COUNT = 53;

// Ground-speed estimate of every leg while the route is not executed (knots).
constexpr double ROUTE_PLANNING_SPEED = 400.0;

// Above this height over the ground (feet) the aircraft counts as airborne:
// the route is sequenced and guided, and legs are measured from the aircraft.
constexpr double AIRBORNE_HEIGHT_FEET = 100.0;

inline bool aircraft_airborne() { return fmc.height_above_ground > AIRBORNE_HEIGHT_FEET; }

// ---------------------------------------------------------------------------
// Editing.

// Looks up `entry_text` (modes 0, 98, 99) or takes match row mode - 100, and
// inserts the point before the entry at `position` (1..route_count) with the
// altitude "10000". Silently nothing when the route is full (route_count 53)
// or the position lies beyond the destination; a failed lookup leaves its
// message, a lookup with several matches leaves the CHOOSE DESIRED POINT page.
// Recomputes the legs into and out of the new entry and the progress texts.
void insert_waypoint(int position, int mode);

// The pilot's pick on CHOOSE DESIRED POINT: inserts match `row` at the
// position the lookup was made for and shows the RTE LEGS page holding it.
// Rows beyond the last match do nothing.
void choose_match(int row);

// Deletes the waypoint at `position` (1..route_count-1); + ROUTE_DELETE_SILENT
// for the form that marks no screen line. The destination and anything beyond
// it cannot be deleted.
void delete_waypoint(int position);

// Enters or clears the altitude of entry `position` from the scratchpad.
// Returns 1 (accepted) or 0 (refused, possibly with "INVALID ENTRY").
int set_waypoint_altitude(int position);

// Empties entry `i` in place (texts "", numbers 0) without moving the others;
// an index outside the table does nothing. The ROUTE page uses this when an
// airport is cleared but its entry stays in the route.
void clear_route_entry(int i);

// Inserts the waypoints of loaded procedure `index` (+ ROUTE_PROCEDURE_STAR
// for a STAR): a SID's right after the departure, a STAR's right before the
// destination, each in listed order and with its "SD|"/"SR|" prefix.
void insert_procedure(int index);

// Empties the route, the ROUTE page fields, the progress texts and the
// scratchpad text, and shows the ROUTE page. `scratchpad_len`,
// `passed_index` and `chosen_waypoint` stay as they were.
void clear_route();

// Restarts the route from the aircraft's situation: keeps the departure, the
// entry flown from and the active entry (now entries 0, 1, 2), recomputes the
// legs and the progress texts and shows the ROUTE page.
void reestablish_route();

// ---------------------------------------------------------------------------
// Leg computations.

// Computes the leg that ends at entry i (1..53): course (magnetic, corrected
// for wind), distance, ground-speed estimate and leg time. From entry i-1, or
// from the aircraft's present position when `from_aircraft`; in that case the
// texts go into `course_text` / `distance_text` and the entry's own texts stay.
void compute_leg(int i, bool from_aircraft = false);

// Flying time of the leg into entry i as hhmm; also sets its
// `route_leg_speed`. A ground-speed estimate of zero or below gives 0.
int compute_leg_time(int i);

// Sum of two hhmm times, wrapped at 24 hours (2350 + 20 = 10).
int add_hhmm(int a, int b);

// Refreshes the progress texts (FROM, TO, NEXT, their ETAs, DEST ETA, course)
// for the active entry. keep_ata 0 also stamps ATA with the clock time; 1
// (the PROGRESS page's UPDATE) keeps it.
void update_progress(int keep_ata);

// "%03d" of a course in degrees, truncated toward zero after adding 360 to a
// negative course (-0.4 gives "359", 365.7 gives "365").
void format_course_text(char* dst, size_t size, double course_degrees);

// True when a route identifier carries the given procedure prefix
// (ROUTE_SID_PREFIX or ROUTE_STAR_PREFIX): exactly its first three characters.
bool has_route_prefix(const char* ident, const char* prefix);
