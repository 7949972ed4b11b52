// The per-frame update: reads the simulator values that the screen shows into
// the FMC state, sequences the route's waypoints once a second in the air,
// steers the executed route through the autopilot's key events, and applies
// the display mode to the element flags.
//
// Every value the host hands over is a double; conversions to whole numbers go
// through whole_part(), which truncates toward zero and keeps values that do
// not fit an int (or are not numbers at all) from reaching the conversion.
#include <cmath>
#include <climits>

#include "fmc/frame/binding.h"
#include "fmc/frame/fmc_state.h"
#include "fmc/frame/text.h"
#include "fmc/route/route.h"

namespace {

constexpr double LATITUDE_DIVISOR = 111130.4905;       // variable units per degree
constexpr double LONGITUDE_DIVISOR = 781875270000.0;   // variable units per degree
constexpr double GROUND_ELEVATION_SCALE = 256.0;       // ground elevation arrives as metres x 256
// The height above ground only decides whether the aircraft is airborne
// (above 100 ft), so it keeps its coarse factor: at that threshold 3.281
// against 3.28084 moves the decision by less than an inch. The altitude below
// takes the exact factor because its feet are compared with the route's
// altitudes and pick the climb rate band. Each factor is part of figures the
// gauge has always shown and flown, so neither replaces the other.
constexpr double HEIGHT_FEET_PER_METRE = 3.281;
constexpr double HEIGHT_OFFSET_FEET = 13.0;            // eye height of the reference point
constexpr double FUEL_DIVISOR = 1000.0;
constexpr double HALF_CIRCLE_DEGREES = 180.0;
constexpr double FULL_CIRCLE_DEGREES = 360.0;
constexpr double MINUTES_PER_DEGREE = 60.0;

// Sequencing and guidance.
constexpr double WAYPOINT_PASSED_NM = 0.5;         // distance at which the active waypoint counts as passed
constexpr double ALTITUDE_FEET_PER_METRE = 3.28084;  // exact to 1 in 10^6 (see HEIGHT_FEET_PER_METRE)
constexpr int ALTITUDE_WINDOW_FEET = 100;          // up to target + 100 ft the leg is still a climb
constexpr double HEAVY_FUEL_FRACTION = 0.65;       // fuel over this share of capacity flies the heavy rates

// Vertical-speed bands by altitude (feet): band 1 below the first limit, band
// 4 from the last limit on.
constexpr int BAND_NONE = 0;
constexpr int BAND_DESCENT = 5;
constexpr int CLIMB_BANDS = 4;
constexpr double CLIMB_BAND_LIMITS_FEET[CLIMB_BANDS - 1] = {15000.0, 25000.0, 30000.0};

// Climb rates in feet per minute, by load and band.
constexpr int32_t CLIMB_RATES_FPM[2][CLIMB_BANDS] = {
    //  band 1  band 2  band 3  band 4
    {3000, 2500, 2000, 1500},   // light (fuel up to 65 % of capacity)
    {2500, 1800, 1500, 1000},   // heavy
};
constexpr int32_t DESCENT_RATE_FPM = -2000;

// The descent time is kept in tenths of a minute, as is the time to go.
constexpr long long TENTHS_PER_MINUTE = 10;

int whole_part(double value) {
    if (std::isnan(value)) return 0;
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    return static_cast<int>(value);
}

// Variables read every frame: all but those the leg computations read on
// demand (the second position pair, the magnetic variation, the airspeed).
constexpr SimVar FRAME_VARIABLES[] = {
    VAR_FUEL_1, VAR_FUEL_2, VAR_FUEL_3, VAR_FUEL_FACTOR,
    VAR_CLOCK_HOURS, VAR_CLOCK_MINUTES, VAR_CLOCK_SECONDS, VAR_RATE,
    VAR_WIND_SPEED, VAR_WIND_DIRECTION, VAR_LATITUDE, VAR_LONGITUDE,
    VAR_ALTITUDE, VAR_GROUND_ELEVATION,
    VAR_FUEL_CAPACITY_1, VAR_FUEL_CAPACITY_2, VAR_FUEL_CAPACITY_3,
};

// Sum of the three tanks' quantities, as read this frame.
double fuel_quantity() {
    return sim_var_value(VAR_FUEL_1) + sim_var_value(VAR_FUEL_2) + sim_var_value(VAR_FUEL_3);
}

void read_frame_values() {
    for (SimVar var : FRAME_VARIABLES) read_sim_var(var);

    format_into(fmc.fuel_text, "%d",
                whole_part(fuel_quantity() * sim_var_value(VAR_FUEL_FACTOR) / FUEL_DIVISOR));

    fmc.clock_hours = whole_part(sim_var_value(VAR_CLOCK_HOURS));
    fmc.clock_minutes = whole_part(sim_var_value(VAR_CLOCK_MINUTES));
    fmc.clock_seconds = whole_part(sim_var_value(VAR_CLOCK_SECONDS));
    double rate = sim_var_value(VAR_RATE);
    fmc.rate_whole = whole_part(rate);
    fmc.rate_hundredths = static_cast<int>(whole_part(rate * 100.0) - 100LL * fmc.rate_whole);

    fmc.wind_direction = sim_var_value(VAR_WIND_DIRECTION);
    fmc.wind_speed = sim_var_value(VAR_WIND_SPEED);

    fmc.present_lat = sim_var_value(VAR_LATITUDE) / LATITUDE_DIVISOR;
    double lat = fmc.present_lat;
    if (lat >= 0.0) {
        copy_text(fmc.lat_hemisphere, "N");
    } else {
        copy_text(fmc.lat_hemisphere, "S");
        lat = -lat;
    }
    fmc.lat_degrees = whole_part(lat);
    fmc.lat_minutes = whole_part((lat - fmc.lat_degrees) * MINUTES_PER_DEGREE);

    // Longitude arrives 0 to 360 east; from 180 on it is shown west.
    fmc.present_lon = sim_var_value(VAR_LONGITUDE) / LONGITUDE_DIVISOR;
    double lon = fmc.present_lon;
    if (lon < HALF_CIRCLE_DEGREES) {
        copy_text(fmc.lon_hemisphere, "E");
    } else {
        copy_text(fmc.lon_hemisphere, "W");
        lon = FULL_CIRCLE_DEGREES - lon;
    }
    fmc.lon_degrees = whole_part(lon);
    fmc.lon_minutes = whole_part((lon - fmc.lon_degrees) * MINUTES_PER_DEGREE);

    fmc.height_above_ground =
        (sim_var_value(VAR_ALTITUDE) - sim_var_value(VAR_GROUND_ELEVATION) / GROUND_ELEVATION_SCALE) *
            HEIGHT_FEET_PER_METRE -
        HEIGHT_OFFSET_FEET;
}

// The once-a-second work is timed by the clock's seconds: it runs in a frame
// whose seconds have risen by at least one since the previous frame. A jump of
// several seconds (time acceleration) runs it once; the frame in which the
// minute turns over (59 to 0) does not run it.
bool second_has_passed() {
    return static_cast<long long>(fmc.clock_seconds) >= static_cast<long long>(fmc.last_clock_seconds) + 1;
}

// The active entry is one the route still flies to: a waypoint or the
// destination. After the destination has been passed, or when edits left the
// active index behind the destination, there is nothing to fly to.
bool active_entry_in_route() {
    int a = fmc.route_first;
    return a >= 1 && a <= fmc.route_count && a < MAX_ROUTE_ENTRIES;
}

// Once a second in the air: measures the leg from the aircraft to the active
// entry and moves on to the next entry when the active one is close enough.
// The course and distance left in the active entry are what the guidance
// steers by until the next second.
void sequence_route() {
    if (fmc.route_first - 1 > fmc.passed_index) fmc.passed_index = fmc.route_first - 1;

    if (active_entry_in_route()) {
        compute_leg(fmc.route_first, true);
        if (fmc.route_dist[fmc.route_first] <= WAYPOINT_PASSED_NM) {
            fmc.route_first += 1;
            fmc.passed_index += 1;
            fmc.descent_started = 0;
            fmc.vs_band = BAND_NONE;
            if (fmc.route_first > fmc.route_count) {
                // The destination is behind: the route has been flown. The
                // EXEC light stays as the pilot left it.
                fmc.route_active = 0;
                send_key_event(KEY_END_OF_ROUTE, 0);
            } else {
                compute_leg(fmc.route_first, true);
                update_progress(0);
                fmc.line_redraw_toggle[2] ^= 1;
                fmc.line_redraw_toggle[3] ^= 1;
            }
        }
    }

    // The TO line of PROGRESS shows the leg from the aircraft: redrawn every second.
    fmc.line_redraw_toggle[1] ^= 1;
}

// The autopilot takes whole degrees 0-359. The course is truncated first and
// a negative result then turned by 360, so -129.3 steers 231 (the course text
// of that leg reads 230: it adds 360 before truncating). A wind-corrected
// magnetic course can lie a little beyond a full turn either way; it is
// brought into 0-359 as well.
int32_t heading_of(double course_degrees) {
    constexpr int FULL_CIRCLE = 360;
    int heading = whole_part(course_degrees) % FULL_CIRCLE;
    if (heading < 0) heading += FULL_CIRCLE;
    return heading;
}

int climb_band(double altitude_feet) {
    int band = 1;
    for (double limit : CLIMB_BAND_LIMITS_FEET)
        if (altitude_feet >= limit) ++band;
    return band;
}

// Every frame while the executed route is flown: the heading to the active
// entry, and the vertical speed and target altitude of the phase the aircraft
// is in. A leg whose target lies above (or within 100 ft below) the aircraft
// is a climb, banded by altitude; one whose target lies lower holds the
// previous entry's altitude until the top of descent, when the time still
// needed to descend at 2000 ft/min reaches the time to go to the entry.
void guide() {
    if (!active_entry_in_route()) return;
    const int a = fmc.route_first;

    send_key_event(KEY_HEADING, heading_of(fmc.route_course[a]));

    double capacity = sim_var_value(VAR_FUEL_CAPACITY_1) + sim_var_value(VAR_FUEL_CAPACITY_2) +
                      sim_var_value(VAR_FUEL_CAPACITY_3);
    fmc.heavy_load = fuel_quantity() / capacity > HEAVY_FUEL_FRACTION ? 1 : 0;

    double altitude_feet = sim_var_value(VAR_ALTITUDE) * ALTITUDE_FEET_PER_METRE;
    int target = fmc.route_alt[a];

    if (altitude_feet <= static_cast<double>(target) + ALTITUDE_WINDOW_FEET) {
        int band = climb_band(altitude_feet);
        if (band != fmc.vs_band) {
            send_key_event(KEY_VERTICAL_SPEED, CLIMB_RATES_FPM[fmc.heavy_load][band - 1]);
            fmc.vs_band = band;
        }
        send_key_event(KEY_ALTITUDE, target);
        return;
    }

    if (fmc.vs_band != BAND_DESCENT) {
        send_key_event(KEY_VERTICAL_SPEED, DESCENT_RATE_FPM);
        fmc.vs_band = BAND_DESCENT;
    }
    if (fmc.descent_started == 1) {
        send_key_event(KEY_ALTITUDE, target);
        return;
    }

    // Descent hold: the altitude of the entry flown from, until the top of
    // descent. Both times in whole tenths of a minute; the leg time is hhmm.
    int previous = fmc.route_alt[a - 1];
    send_key_event(KEY_ALTITUDE, previous);
    long long drop_feet = static_cast<long long>(previous) - target;
    long long t = fmc.route_leg_time[a];
    long long to_go = (t / 100 * 60 + t % 100) * TENTHS_PER_MINUTE;
    // An entry flown from that lies lower than the target needs no time of
    // descent to be found: the descent starts at once.
    bool start = drop_feet < 0 || drop_feet * TENTHS_PER_MINUTE / -DESCENT_RATE_FPM >= to_go;
    if (start) fmc.descent_started = 1;
}

} // namespace

void HOSTCALL fmc_update() {
    if (const host::ServiceTable* t = host_services())
        host::call_element_service(t, host::SLOT_UPDATE_ELEMENTS, &root_element.header);

    read_frame_values();

    if (aircraft_airborne() && second_has_passed()) sequence_route();

    fmc.last_clock_seconds = fmc.clock_seconds;

    if (fmc.route_active == 1 && aircraft_airborne()) guide();

    apply_display_mode();
}
