// The per-frame update: reads the simulator values that the screen shows into
// the FMC state and applies the display mode to the element flags.
//
// Every value the host hands over is a double; conversions to whole numbers go
// through whole_part(), which truncates toward zero and keeps values that do
// not fit an int (or are not numbers at all) from reaching the conversion.
#include <cmath>
#include <climits>

#include "fmc/frame/binding.h"
#include "fmc/frame/fmc_state.h"
#include "fmc/frame/text.h"

namespace {

constexpr double LATITUDE_DIVISOR = 111130.4905;       // variable units per degree
constexpr double LONGITUDE_DIVISOR = 781875270000.0;   // variable units per degree
constexpr double GROUND_ELEVATION_SCALE = 256.0;       // ground elevation arrives as metres x 256
constexpr double HEIGHT_FEET_PER_METRE = 3.281;
constexpr double HEIGHT_OFFSET_FEET = 13.0;            // eye height of the reference point
constexpr double FUEL_DIVISOR = 1000.0;
constexpr double HALF_CIRCLE_DEGREES = 180.0;
constexpr double FULL_CIRCLE_DEGREES = 360.0;
constexpr double MINUTES_PER_DEGREE = 60.0;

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

void read_frame_values() {
    for (SimVar var : FRAME_VARIABLES) read_sim_var(var);

    double fuel = sim_var_value(VAR_FUEL_1) + sim_var_value(VAR_FUEL_2) + sim_var_value(VAR_FUEL_3);
    format_into(fmc.fuel_text, "%d", whole_part(fuel * sim_var_value(VAR_FUEL_FACTOR) / FUEL_DIVISOR));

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

} // namespace

void HOSTCALL fmc_update() {
    if (const host::ServiceTable* t = host_services())
        host::call_element_service(t, host::SLOT_UPDATE_ELEMENTS, &root_element.header);

    read_frame_values();

    // ---- Once a second in the air: waypoint sequencing --------------------
    // Joins here with the route model's leg computation: runs when
    // height_above_ground > 100 ft and clock_seconds >= last_clock_seconds + 1.
    // (Not built yet.)

    fmc.last_clock_seconds = fmc.clock_seconds;

    // ---- Guidance of the executed route ------------------------------------
    // Joins here: heading, vertical speed and altitude key events while
    // route_active is 1 and height_above_ground > 100 ft. (Not built yet.)

    apply_display_mode();
}
