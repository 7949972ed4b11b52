// The route model and its leg computations. See route.h for what each
// operation promises; this file keeps the table discipline: every index is
// checked against the 54-entry table before it is used, and entries above
// `route_count` are kept empty so that readers past the destination see empty
// identifiers and zero leg times.
#include "fmc/route/route.h"

#include "fmc/cdu/cdu.h"
#include "fmc/cdu/messages.h"
#include "fmc/frame/fmc_state.h"
#include "fmc/frame/text.h"
#include "fmc/frame/binding.h"
#include "fmc/navdata/navdata.h"

#include <cmath>
#include <cstring>

namespace {

constexpr double PI = 3.141592653589793;
constexpr double DEG_TO_RAD = PI / 180.0;
constexpr double RAD_TO_DEG = 180.0 / PI;

// Scales of the simulator variables read on demand.
constexpr double LATITUDE_DIVISOR = 111130.4905;       // variable units per degree
constexpr double LONGITUDE_DIVISOR = 781875270000.0;   // variable units per degree
constexpr double METRES_TO_FEET = 3.28084;

// Ground-speed estimate while executed: the true-airspeed factor grows with
// altitude as 0.000256 h^2 + 0.01072 h + 1, h in thousands of feet.
constexpr double TAS_FACTOR_H2 = 0.000256;
constexpr double TAS_FACTOR_H1 = 0.01072;

bool valid_entry(int i) { return i >= 0 && i < MAX_ROUTE_ENTRIES; }

// Readers of entries that may lie beyond the table: an entry outside it reads
// as an empty identifier with a zero leg time and course.
const char* ident_at(int i) { return valid_entry(i) ? fmc.route_ident[i] : fmc.empty_text; }
int leg_time_at(int i) { return valid_entry(i) ? fmc.route_leg_time[i] : 0; }
double course_at(int i) { return valid_entry(i) ? fmc.route_course[i] : 0.0; }

void flip(int pair) { fmc.line_redraw_toggle[pair] ^= 1; }

// Flips every line pair except the one the calling key flips itself.
void flip_all_but(int pair) {
    for (int j = 0; j < LINE_PAIRS; ++j)
        if (j != pair) flip(j);
}

void copy_entry(int dst, int src) {
    copy_text(fmc.route_ident[dst], fmc.route_ident[src]);
    copy_text(fmc.route_course_text[dst], fmc.route_course_text[src]);
    copy_text(fmc.route_dist_text[dst], fmc.route_dist_text[src]);
    copy_text(fmc.route_alt_text[dst], fmc.route_alt_text[src]);
    fmc.route_lat[dst] = fmc.route_lat[src];
    fmc.route_lon[dst] = fmc.route_lon[src];
    fmc.route_course[dst] = fmc.route_course[src];
    fmc.route_dist[dst] = fmc.route_dist[src];
    fmc.route_leg_time[dst] = fmc.route_leg_time[src];
    fmc.route_leg_speed[dst] = fmc.route_leg_speed[src];
    fmc.route_alt[dst] = fmc.route_alt[src];
}

} // namespace

void clear_route_entry(int i) {
    if (!valid_entry(i)) return;
    clear_text(fmc.route_ident[i]);
    clear_text(fmc.route_course_text[i]);
    clear_text(fmc.route_dist_text[i]);
    clear_text(fmc.route_alt_text[i]);
    fmc.route_lat[i] = 0.0;
    fmc.route_lon[i] = 0.0;
    fmc.route_course[i] = 0.0;
    fmc.route_dist[i] = 0.0;
    fmc.route_leg_time[i] = 0;
    fmc.route_leg_speed[i] = 0.0;
    fmc.route_alt[i] = 0;
}

bool has_route_prefix(const char* ident, const char* prefix) {
    return strncmp(ident, prefix, 3) == 0;
}

void format_course_text(char* dst, size_t size, double course_degrees) {
    double shown = course_degrees < 0.0 ? course_degrees + 360.0 : course_degrees;
    format_text(dst, size, "%03d", shown_integer(shown));
}

// ---------------------------------------------------------------------------
// Editing.

void insert_waypoint(int position, int mode) {
    int row;
    if (mode >= LOOKUP_TAKE_ROW) {
        row = mode - LOOKUP_TAKE_ROW;
    } else {
        row = lookup_waypoint(position, mode);
        if (row < 0) return;   // failed (message shown) or list shown for the pilot
    }
    if (row >= MAX_MATCHES) return;
    // Full route or a position beyond the destination: nothing, silently.
    if (position < 1 || position > fmc.route_count || fmc.route_count >= ROUTE_FULL_COUNT) return;

    fmc.route_count += 1;
    for (int j = fmc.route_count; j > position; --j) copy_entry(j, j - 1);

    copy_text(fmc.route_ident[position], fmc.dup_ident[row]);
    copy_text(fmc.route_alt_text[position], ROUTE_DEFAULT_ALT_TEXT);
    fmc.route_alt[position] = ROUTE_DEFAULT_ALT;
    fmc.route_lat[position] = match_latitude(row);
    fmc.route_lon[position] = match_longitude(row);

    compute_leg(position);
    compute_leg(position + 1);   // the leg out of the new entry; position + 1 <= route_count
    flip_all_but(position % LINE_PAIRS);
    update_progress(0);
}

void choose_match(int row) {
    if (row < 0 || row > fmc.dup_last) return;
    fmc.current_page = fmc.dup_insert_at / LINE_PAIRS + PAGE_LEGS_FIRST;
    insert_waypoint(fmc.dup_insert_at, row + LOOKUP_TAKE_ROW);
}

void delete_waypoint(int position) {
    bool silent = position >= ROUTE_DELETE_SILENT;
    if (silent) position -= ROUTE_DELETE_SILENT;
    // The departure, the destination and anything beyond cannot be deleted.
    if (position < 1 || position >= fmc.route_count) return;

    fmc.route_count -= 1;
    for (int j = position; j <= fmc.route_count; ++j) copy_entry(j, j + 1);
    clear_route_entry(fmc.route_count + 1);

    if (!silent) flip_all_but(position % LINE_PAIRS);
    compute_leg(position);
    update_progress(0);
}

int set_waypoint_altitude(int position) {
    if (position < 0 || position > fmc.route_count || !valid_entry(position)) return 0;
    bool altitude_set = !text_empty(fmc.route_alt_text[position]);
    bool typed = !text_empty(fmc.scratchpad);

    if (!typed) {
        if (!altitude_set) return 0;
        clear_text(fmc.route_alt_text[position]);
        fmc.route_alt[position] = 0;
        return 1;
    }

    // The typed text is taken whatever its value: the scratchpad is emptied
    // before the range test.
    take_scratchpad();
    int feet = typed_integer(fmc.entry_text);
    if (feet < ROUTE_MIN_ALT || feet > ROUTE_MAX_ALT) {
        show_message(MSG_INVALID_ENTRY);
        return 0;
    }

    if (!altitude_set) {
        fmc.route_alt[position] = feet;
        copy_text(fmc.route_alt_text[position], fmc.entry_text);
        return 1;
    }
    // Typed over an existing altitude: it applies to this entry and to every
    // later one up to the destination. The lines of the later entries that sit
    // among the next five are marked changed.
    for (int j = position; j <= fmc.route_count; ++j) {
        fmc.route_alt[j] = feet;
        copy_text(fmc.route_alt_text[j], fmc.entry_text);
        if (j != position && j < position + LINE_PAIRS) flip(j % LINE_PAIRS);
    }
    return 1;
}

void insert_procedure(int index) {
    bool star = index >= ROUTE_PROCEDURE_STAR;
    if (star) index -= ROUTE_PROCEDURE_STAR;
    if (index < 0 || index >= MAX_PROCEDURES) return;
    int count = fmc.procedure_waypoint_count[index];
    if (count < 0) count = 0;
    if (count > PROCEDURE_WAYPOINTS) count = PROCEDURE_WAYPOINTS;
    const ProcedureRecord& proc = fmc.procedures[index];
    constexpr int first_field = 3;   // airport, name and qualifier come first
    int last_field = first_field + count - 1;

    // A waypoint that is not found is skipped; the scratchpad keeps the last
    // message of the lookups.
    if (!star) {
        // Each SID waypoint goes right after the departure, so inserting them
        // from the last to the first leaves them in listed order.
        for (int f = last_field; f >= first_field; --f) {
            copy_text(fmc.entry_text, proc.field[f]);
            insert_waypoint(1, LOOKUP_SID_WAYPOINT);
        }
    } else {
        for (int f = first_field; f <= last_field; ++f) {
            copy_text(fmc.entry_text, proc.field[f]);
            insert_waypoint(fmc.route_count, LOOKUP_STAR_WAYPOINT);
        }
    }
}

void clear_route() {
    clear_text(fmc.departure_airport);
    fmc.departure_runway = ChosenRunway{};
    clear_text(fmc.sid_label);
    clear_text(fmc.destination_airport);
    fmc.destination_runway = ChosenRunway{};
    clear_text(fmc.star_label);

    clear_text(fmc.progress_from);
    clear_text(fmc.progress_ata);
    clear_text(fmc.progress_to);
    clear_text(fmc.progress_to_eta);
    clear_text(fmc.progress_next);
    clear_text(fmc.progress_next_eta);
    clear_text(fmc.progress_dest_eta);
    clear_text(fmc.course_text);
    clear_text(fmc.distance_text);

    // The scratchpad text goes, its write position stays.
    clear_text(fmc.scratchpad);

    for (int i = 0; i < MAX_ROUTE_ENTRIES; ++i) clear_route_entry(i);
    fmc.route_count = 1;
    fmc.route_first = 1;
    fmc.current_page = PAGE_ROUTE;
}

void reestablish_route() {
    // Keep the departure, the entry flown from and the active entry.
    for (int k = fmc.route_first - 2; k > 0; --k) delete_waypoint(1);
    clear_text(fmc.scratchpad);
    fmc.route_first = 2;
    fmc.passed_index = 1;
    fmc.chosen_waypoint = 0;
    bool from_aircraft = aircraft_airborne();
    for (int j = 1; j <= fmc.route_count - 1; ++j) compute_leg(j, from_aircraft);
    update_progress(0);
    fmc.current_page = PAGE_ROUTE;
}

// ---------------------------------------------------------------------------
// Leg computations.

void compute_leg(int i, bool from_aircraft) {
    if (i < 1 || i >= MAX_ROUTE_ENTRIES) return;

    double start_lat = fmc.route_lat[i - 1];
    double start_lon = fmc.route_lon[i - 1];
    if (from_aircraft) {
        start_lat = read_sim_var(VAR_LEG_LATITUDE) / LATITUDE_DIVISOR;
        start_lon = read_sim_var(VAR_LEG_LONGITUDE) / LONGITUDE_DIVISOR;
    }
    LegGeometry leg = leg_geometry(start_lat, start_lon, fmc.route_lat[i], fmc.route_lon[i]);
    fmc.route_dist[i] = leg.distance;

    double variation = read_sim_var(VAR_MAGNETIC_VARIATION);
    if (variation > 180.0) variation -= 360.0;
    fmc.route_course[i] = leg.course - variation;

    // The leg time uses the magnetic course before the wind correction.
    fmc.route_leg_time[i] = compute_leg_time(i);

    // Wind correction angle: the crosswind component over the ground-speed
    // estimate. Without a usable estimate (zero speed and no crosswind gives
    // 0/0) the course stays uncorrected.
    double correction =
        atan(sin((fmc.route_course[i] - fmc.wind_direction) * DEG_TO_RAD) * fmc.wind_speed /
             fmc.route_leg_speed[i]) * RAD_TO_DEG;
    if (!std::isnan(correction)) fmc.route_course[i] -= correction;

    char* course_dst = from_aircraft ? fmc.course_text : fmc.route_course_text[i];
    size_t course_size = from_aircraft ? sizeof fmc.course_text : sizeof fmc.route_course_text[i];
    char* dist_dst = from_aircraft ? fmc.distance_text : fmc.route_dist_text[i];
    size_t dist_size = from_aircraft ? sizeof fmc.distance_text : sizeof fmc.route_dist_text[i];
    format_course_text(course_dst, course_size, fmc.route_course[i]);
    format_text(dist_dst, dist_size, "%d", shown_integer(fmc.route_dist[i]));
}

int compute_leg_time(int i) {
    if (i < 0 || i >= MAX_ROUTE_ENTRIES) return 0;

    double speed = ROUTE_PLANNING_SPEED;
    if (fmc.route_active != 0) {
        double h = METRES_TO_FEET * read_sim_var(VAR_ALTITUDE) / 1000.0;  // thousands of feet
        double airspeed = read_sim_var(VAR_AIRSPEED);                      // knots
        double headwind =
            cos((fmc.route_course[i] - fmc.wind_direction) * DEG_TO_RAD) * fmc.wind_speed;
        speed = (TAS_FACTOR_H2 * h * h + TAS_FACTOR_H1 * h + 1.0) * (airspeed - headwind);
    }
    fmc.route_leg_speed[i] = speed;

    // No ground speed worth the name (a headwind as strong as the airspeed):
    // the leg time would be infinite or negative; it is shown as 0.
    if (!(speed > 0.0)) return 0;
    double t = fmc.route_dist[i] / speed;   // hours
    if (!std::isfinite(t) || t < 0.0) return 0;

    double whole_hours = trunc(t);
    int hours = static_cast<int>(fmod(whole_hours, 24.0));
    int minutes = static_cast<int>((t - whole_hours) * 60.0);
    return hours * 100 + minutes;
}

int add_hhmm(int a, int b) {
    int m = a % 100 + b % 100;
    int h = (m / 60 + a / 100 + b / 100) % 24;
    return h * 100 + m % 60;
}

void update_progress(int keep_ata) {
    int n = fmc.passed_index + 1;
    if (fmc.chosen_waypoint > n) n = fmc.chosen_waypoint;

    copy_text(fmc.progress_from, ident_at(n - 1));
    if (keep_ata == 0)
        format_into(fmc.progress_ata, "%02d%02dz", fmc.clock_hours, fmc.clock_minutes);
    copy_text(fmc.progress_to, ident_at(n));

    int now = fmc.clock_hours * 100 + fmc.clock_minutes;
    int to_eta = add_hhmm(now, leg_time_at(n));
    format_into(fmc.progress_to_eta, "%04dz", to_eta);
    format_course_text(fmc.course_text, sizeof fmc.course_text, course_at(n));

    if (n == fmc.route_count) {
        copy_text(fmc.progress_next_eta, fmc.progress_to_eta);
        copy_text(fmc.progress_dest_eta, fmc.progress_to_eta);
        copy_text(fmc.progress_next, ident_at(n));
        return;
    }
    format_into(fmc.progress_next_eta, "%04dz", add_hhmm(leg_time_at(n + 1), to_eta));
    // Past the destination (n > route_count) the loop adds nothing: every ETA
    // is the clock time.
    int t = now;
    for (int j = n; j <= fmc.route_count && valid_entry(j); ++j) t = add_hhmm(t, fmc.route_leg_time[j]);
    format_into(fmc.progress_dest_eta, "%04dz", t);
    copy_text(fmc.progress_next, ident_at(n + 1));
}
