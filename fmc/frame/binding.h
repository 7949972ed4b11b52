// How the flight management gauge presents itself to the host: the records it
// hands over (gauge header, element tree, mouse-area list, simulator-variable
// records), the gauge routines, and the few host services that the rest of the
// gauge calls (reading a variable, sending a key event).
//
// Lifetime: every record here is a module-wide object that lives from load to
// unload. The host writes into some of their fields (text buffers, image
// pointers, variable values); the per-frame update rewrites the element flags
// from the display mode.
#pragma once

#include <cstdint>

#include "host/gauge_host.h"

// ---------------------------------------------------------------------------
// Simulator variables, in the order they are registered with the host.
enum SimVar : int {
    VAR_FUEL_1,              // 0x12f fuel quantity, first tank
    VAR_FUEL_2,              // 0x131 fuel quantity, second tank
    VAR_FUEL_3,              // 0x130 fuel quantity, third tank
    VAR_FUEL_FACTOR,         // 0x132 (sum of quantities) x factor / 1000 = FUEL figure
    VAR_CLOCK_HOURS,         // 6
    VAR_CLOCK_MINUTES,       // 7
    VAR_CLOCK_SECONDS,       // 5
    VAR_RATE,                // 0x150 the RATE value, two decimals
    VAR_WIND_SPEED,          // 0x157 knots
    VAR_WIND_DIRECTION,      // 0x158 degrees
    VAR_LATITUDE,            // 0x47 / 111130.4905 = degrees north
    VAR_LONGITUDE,           // 0x48 / 781875270000.0 = degrees east, 0 to 360
    VAR_LEG_LATITUDE,        // 0x47 again, read by the leg computation from the aircraft
    VAR_LEG_LONGITUDE,       // 0x48 again, read by the leg computation from the aircraft
    VAR_MAGNETIC_VARIATION,  // 0x52 degrees; above 180 means value - 360
    VAR_ALTITUDE,            // 0x49 metres
    VAR_GROUND_ELEVATION,    // 2 metres x 256
    VAR_AIRSPEED,            // 0x3d knots
    VAR_FUEL_CAPACITY_1,     // 0x124
    VAR_FUEL_CAPACITY_2,     // 0x12a
    VAR_FUEL_CAPACITY_3,     // 0x122
    SIM_VAR_COUNT
};

// Value left in the variable's record by its last read (0 before any read).
double sim_var_value(SimVar var);

// Reads the variable from the host now (service slot 40) and returns it. The
// leg computations use this for the values they need at the moment of use.
double read_sim_var(SimVar var);

// Sends a key event to the host (service slot 36).
void send_key_event(uint32_t event_id, int32_t value);

// Key events of this gauge.
constexpr uint32_t KEY_DISPLAY_TOGGLE = 0x10174; // sent with 0 on each display toggle
constexpr uint32_t KEY_HEADING = 0x101fa;        // heading, whole degrees 0-359
constexpr uint32_t KEY_VERTICAL_SPEED = 0x101f4; // feet per minute
constexpr uint32_t KEY_ALTITUDE = 0x1024c;       // feet
constexpr uint32_t KEY_END_OF_ROUTE = 0x10106;   // sent with 0 when the last entry is passed

// Service table the host wrote into ImportTable, or null before it did.
const host::ServiceTable* host_services();

// ---------------------------------------------------------------------------
// The records handed to the host.

constexpr int ROOT_CHILDREN = 19;          // children of the root element
constexpr int SCREEN_STRING_ELEMENTS = 16; // title, 12 line-pair lines, scratchpad, 2 mini lines
constexpr int KEY_AREAS = 60;              // clickable areas between the list's two ends
constexpr int MOUSE_LIST_ENTRIES = KEY_AREAS + 2;

// Children of the root, by position in its child list.
enum RootChild : int {
    CHILD_LEGENDS = 0,       // static image 12288
    CHILD_TITLE = 1,         // string elements 1..14: title, line pairs, scratchpad
    CHILD_SCRATCHPAD = 14,
    CHILD_MINI_LINE_1 = 15,
    CHILD_MINI_LINE_2 = 16,
    CHILD_EXEC_LIGHT = 17,   // icon
    CHILD_MINI_FRAME = 18,   // static image 16384
};

extern host::GaugeHeader gauge_header;
extern host::StaticImageElement root_element;        // full CDU face, bitmap 4096
extern host::StaticImageElement legends_element;     // lit legends, bitmap 12288
extern host::StringElement screen_elements[SCREEN_STRING_ELEMENTS]; // children 1..16 in order
extern host::IconElement exec_light_element;
extern host::StaticImageElement mini_frame_element;  // mini strip frame, bitmap 16384
extern host::ElementHeader* root_children[ROOT_CHILDREN + 1];     // ends with 0
// The mouse-area list: an opening entry, the 60 areas, a closing entry.
struct MouseList {
    host::MouseArea entries[MOUSE_LIST_ENTRIES];
};
extern MouseList mouse_list;
extern host::SimVarRecord sim_vars[SIM_VAR_COUNT];

// The exported records (C linkage, visible from the module).
GAUGE_EXPORT host::ModuleLinkage Linkage;
GAUGE_EXPORT host::ImportEntry ImportTable[2];

// The display toggle (first mouse area) and the EXEC light callback.
int HOSTCALL display_toggle(int, int);
double HOSTCALL exec_light(void* slot);

// The per-frame update routine.
void HOSTCALL fmc_update();

// Sets or clears the hidden bit of the full-CDU and mini-strip element sets
// from `display_mode`.
void apply_display_mode();
