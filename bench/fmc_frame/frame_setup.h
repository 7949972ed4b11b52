// One frame of the flight management gauge as the host runs it, on a quiet
// stand-in for the host: update() followed by every screen line's callback,
// with an executed route being flown. Shared by the frame benchmark and the
// test that a frame allocates nothing, so the stand-in itself must not
// allocate either: its variables and counters are fixed arrays.
//
// The scene: a route of six waypoints between two airports, executed, the
// aircraft climbing through 14,000 ft towards the third waypoint with wind and
// magnetic variation, the full CDU shown on the RTE LEGS page.
#pragma once

#include <cstdint>
#include <cstring>

#include "fmc/cdu/cdu.h"
#include "fmc/frame/binding.h"
#include "fmc/frame/fmc_state.h"
#include "fmc/frame/text.h"
#include "fmc/route/route.h"
#include "host/gauge_host.h"

namespace frame_setup {

constexpr int VARIABLE_IDS = 0x200;          // every id the gauge reads is below this
constexpr int TEXT_BUFFER_BYTES = 40;        // per screen line, as the host allocates them
constexpr double LAT_UNITS_PER_DEGREE = 111130.4905;
constexpr double LON_UNITS_PER_DEGREE = 781875270000.0;
constexpr double FEET_PER_METRE = 3.28084;

struct QuietHost {
    double values[VARIABLE_IDS] = {};
    uint64_t key_events = 0;
    uint64_t variable_reads = 0;
    host::ServiceTable table = {};
    char text[SCREEN_STRING_ELEMENTS][TEXT_BUFFER_BYTES] = {};
};

inline QuietHost quiet_host;

inline void HOSTCALL ignore_element(host::ElementHeader*) {}
inline void HOSTCALL read_variable(host::SimVarRecord* record) {
    ++quiet_host.variable_reads;
    int32_t id = record->id;
    record->value = id >= 0 && id < VARIABLE_IDS ? quiet_host.values[id] : 0.0;
}
inline void HOSTCALL key_event(uint32_t, int32_t) { ++quiet_host.key_events; }

inline void set_position(double lat_deg, double lon_deg_east, double altitude_ft) {
    quiet_host.values[0x47] = lat_deg * LAT_UNITS_PER_DEGREE;
    quiet_host.values[0x48] = (lon_deg_east < 0 ? lon_deg_east + 360.0 : lon_deg_east) * LON_UNITS_PER_DEGREE;
    quiet_host.values[0x49] = altitude_ft / FEET_PER_METRE;
}

struct Waypoint {
    const char* ident;
    double lat, lon;   // degrees, east positive
    int alt;           // feet
};

// Departure, six waypoints, destination.
constexpr Waypoint ROUTE[] = {
    {"XNOR", 47.45, -122.308, 0},
    {"ALPHA", 46.95, -122.25, 12000},
    {"BRAVO", 45.75, -122.083, 27000},
    {"CHRLY", 44.917, -121.917, 33000},
    {"DELTA", 43.583, -121.75, 33000},
    {"ECHO", 41.75, -121.583, 15000},
    {"FOXTR", 41.2, -121.55, 8000},
    {"XSOU", 40.75, -121.5, 4000},
};
constexpr int ROUTE_LAST = static_cast<int>(sizeof ROUTE / sizeof ROUTE[0]) - 1;

// Installs the quiet host, builds and executes the route, places the aircraft
// and shows RTE LEGS 1/9 on the full CDU.
inline void prepare() {
    fmc_reset_state();
    for (auto& s : quiet_host.table.slot) s = nullptr;
    for (int slot : {host::SLOT_UPDATE_ELEMENTS, host::SLOT_DRAW_ELEMENTS})
        quiet_host.table.slot[slot] = reinterpret_cast<void (*)()>(&ignore_element);
    quiet_host.table.slot[host::SLOT_READ_VARIABLE] = reinterpret_cast<void (*)()>(&read_variable);
    quiet_host.table.slot[host::SLOT_SEND_KEY_EVENT] = reinterpret_cast<void (*)()>(&key_event);
    ImportTable[0].table = &quiet_host.table;
    for (int i = 0; i < SCREEN_STRING_ELEMENTS; ++i) screen_elements[i].text = quiet_host.text[i];

    double* v = quiet_host.values;
    v[0x12f] = 1230.0; v[0x131] = 1230.0; v[0x130] = 1308.0;   // fuel, gallons
    v[0x124] = 2050.0; v[0x12a] = 2050.0; v[0x122] = 2180.0;   // capacities
    v[0x132] = 6.7;                                            // pounds per gallon
    v[6] = 14.0; v[7] = 5.0; v[5] = 0.0;                       // 14:05:00
    v[0x150] = 1.0;
    v[0x157] = 40.0; v[0x158] = 300.0;                         // wind from 300 at 40 kt
    v[0x52] = 15.0;                                            // variation 15 E
    v[0x3d] = 250.0;                                           // knots
    v[2] = 0.0;
    set_position(46.5, -122.2, 14000.0);

    copy_text(fmc.departure_airport, ROUTE[0].ident);
    copy_text(fmc.destination_airport, ROUTE[ROUTE_LAST].ident);
    for (int i = 0; i <= ROUTE_LAST; ++i) {
        copy_text(fmc.route_ident[i], ROUTE[i].ident);
        fmc.route_lat[i] = ROUTE[i].lat;
        fmc.route_lon[i] = ROUTE[i].lon;
        fmc.route_alt[i] = ROUTE[i].alt;
        format_into(fmc.route_alt_text[i], "%d", ROUTE[i].alt);
    }
    fmc.route_count = ROUTE_LAST;
    for (int i = 1; i <= ROUTE_LAST; ++i) compute_leg(i);
    fmc.route_first = 2;
    fmc.passed_index = 1;
    update_progress(0);
    fmc.route_active = 1;
    fmc.route_executed = 1;
    fmc.display_mode = 1;
    fmc.current_page = PAGE_LEGS_FIRST;
}

// One frame at the given clock seconds: the update, then every screen line.
inline void run_frame(int clock_seconds) {
    quiet_host.values[5] = clock_seconds;
    fmc_update();
    for (auto& line : screen_elements) line.callback(&line);
}

} // namespace frame_setup
