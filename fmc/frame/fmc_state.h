// The FMC state: every piece of state of the flight management gauge, in one
// module-wide record that every subsystem of the gauge reads and writes
// directly.
//
// Lifetime: one instance per loaded module, from load to unload; nothing is
// allocated or freed and all tables have fixed sizes. Only stored routes (the
// plan library file) survive an unload. All access happens on the host's one
// thread, so there is no locking.
//
// Texts are NUL-terminated character arrays; a char[27] text holds up to 26
// characters. An empty text means "not set"; an altitude of 0 means "no
// altitude".
#pragma once

// ---------------------------------------------------------------------------
// Bounds.

constexpr int MAX_ROUTE_ENTRIES = 54;     // route entries 0..53 (0 departure, route_count destination)
constexpr int TEXT_SIZE = 27;             // route, match, runway, procedure, plan-name texts (26 chars)
constexpr int LONG_TEXT_SIZE = 32;        // airport idents, labels, file tokens (31 chars)
constexpr int SCRATCHPAD_SIZE = 28;       // scratchpad: 27 characters
constexpr int SCRATCHPAD_MAX_CHARS = 27;
constexpr int SCREEN_LINE_CHARS = 27;     // width of every CDU screen line
constexpr int LINE_PAIRS = 6;             // line pairs on a CDU page
constexpr int MAX_MATCHES = 12;           // records of one identifier in the match table
constexpr int AIRPORT_SIDES = 2;          // [0] departure, [1] destination
constexpr int MAX_RUNWAYS = 16;           // rows of a runway list
constexpr int RUNWAY_FIELDS = 4;          // ident, length, third word, frequency
constexpr int MAX_PROCEDURES = 54;        // SIDs or STARs loaded at once
constexpr int PROCEDURE_WAYPOINTS = 12;   // waypoints of one procedure
constexpr int PROCEDURE_FIELDS = 3 + PROCEDURE_WAYPOINTS; // airport, name, qualifier, 12 waypoints
constexpr int MAX_PLANS = 60;             // plans listed from the library
constexpr int LINE_BUFFER_SIZE = 1000;    // one line of a data file
constexpr int TIME_TEXT_SIZE = 8;         // "hhmmz" texts
constexpr int SHORT_TEXT_SIZE = 16;       // course, distance and fuel texts

// A runway as a database record names it: ident, length, third word, frequency.
struct RunwayRecord {
    char field[RUNWAY_FIELDS][TEXT_SIZE];
};

// A SID or STAR: airport, name, qualifier, then up to 12 waypoint identifiers.
struct ProcedureRecord {
    char field[PROCEDURE_FIELDS][TEXT_SIZE];
};

// The departure or destination runway as chosen on a RUNWAYS page.
struct ChosenRunway {
    char ident[LONG_TEXT_SIZE];
    char length[SCRATCHPAD_SIZE];
    char frequency[SCRATCHPAD_SIZE];
};

// ===========================================================================
//                               THE FMC STATE
// ===========================================================================
struct FmcState {
    // --- Pages and display -------------------------------------------------
    int current_page;            // page shown (page numbering of the page control)
    int runway_side;             // RUNWAYS pages: 0 departure, 1 destination runways
    int plans_mode;              // FLIGHT PLANS lists: 1 view, 2 recall, 3 remove
    int procedure_side;          // SIDs/STARs pages: 1 SIDs, 2 STARs
    int bright_mode;             // 0 dim, 1 bright colours
    int display_mode;            // 0 mini strip, 1 full CDU
    int route_executed;          // EXEC light: 1 bright; set and cleared by EXEC
    int line_redraw_toggle[LINE_PAIRS]; // flipped when a line pair changes without a page change

    // --- Scratchpad and entry ----------------------------------------------
    char scratchpad[SCRATCHPAD_SIZE];   // typed text or a message, up to 27 characters
    int scratchpad_len;                 // write position of the next typed character
    char empty_text[LONG_TEXT_SIZE];    // always empty; used to empty texts and to test them
    char entry_text[LONG_TEXT_SIZE];    // the scratchpad as taken by a line-select action

    // --- Route ---------------------------------------------------------------
    int route_count;             // index of the last entry (the destination airport)
    int route_first;             // index of the active entry, the one flown to
    int passed_index;            // index of the last entry flown past
    int chosen_waypoint;         // entry picked on POS REF (0 none)
    int route_active;            // 1 while the route is executed

    char route_ident[MAX_ROUTE_ENTRIES][TEXT_SIZE];       // identifier, "SD|"/"SR|" prefixed for procedures
    char route_course_text[MAX_ROUTE_ENTRIES][TEXT_SIZE]; // leg course as shown
    char route_dist_text[MAX_ROUTE_ENTRIES][TEXT_SIZE];   // leg distance as shown
    char route_alt_text[MAX_ROUTE_ENTRIES][TEXT_SIZE];    // altitude as shown
    double route_lat[MAX_ROUTE_ENTRIES];        // degrees, north positive
    double route_lon[MAX_ROUTE_ENTRIES];        // degrees, east positive
    double route_course[MAX_ROUTE_ENTRIES];     // degrees, magnetic, wind corrected
    double route_dist[MAX_ROUTE_ENTRIES];       // nautical miles
    int route_leg_time[MAX_ROUTE_ENTRIES];      // hhmm
    double route_leg_speed[MAX_ROUTE_ENTRIES];  // knots, ground-speed estimate
    int route_alt[MAX_ROUTE_ENTRIES];           // feet, 0 none

    // --- Flight frame (ROUTE page) -------------------------------------------
    char departure_airport[LONG_TEXT_SIZE];
    char destination_airport[LONG_TEXT_SIZE];
    ChosenRunway departure_runway;
    ChosenRunway destination_runway;
    char sid_label[LONG_TEXT_SIZE];
    char star_label[LONG_TEXT_SIZE];

    // --- Progress texts (PROGRESS, POS REF, mini strip) ----------------------
    char progress_from[TEXT_SIZE];
    char progress_to[TEXT_SIZE];
    char progress_next[TEXT_SIZE];
    char progress_ata[TIME_TEXT_SIZE];      // "%02d%02dz"
    char progress_to_eta[TIME_TEXT_SIZE];   // "%04dz"
    char progress_next_eta[TIME_TEXT_SIZE]; // "%04dz"
    char progress_dest_eta[TIME_TEXT_SIZE]; // "%04dz"
    char course_text[SHORT_TEXT_SIZE];      // "%03d"
    char distance_text[SHORT_TEXT_SIZE];    // whole nautical miles
    char fuel_text[SHORT_TEXT_SIZE];        // FUEL figure, decimal

    // --- Database results ----------------------------------------------------
    // Match table of the last waypoint lookup.
    char dup_ident[MAX_MATCHES][TEXT_SIZE];
    char dup_desc[MAX_MATCHES][TEXT_SIZE];
    char dup_lat_hemi[MAX_MATCHES][TEXT_SIZE];
    char dup_lat_deg[MAX_MATCHES][TEXT_SIZE];
    char dup_lat_min[MAX_MATCHES][TEXT_SIZE];
    char dup_lon_hemi[MAX_MATCHES][TEXT_SIZE];
    char dup_lon_deg[MAX_MATCHES][TEXT_SIZE];
    char dup_lon_min[MAX_MATCHES][TEXT_SIZE];
    int dup_last;                // index of the last match
    int dup_insert_at;           // route index for the chosen match

    // Airport lines as found, [0] departure, [1] destination.
    char airport_ident[AIRPORT_SIDES][TEXT_SIZE];
    char airport_field1[AIRPORT_SIDES][TEXT_SIZE];
    char airport_lat_hemi[AIRPORT_SIDES][TEXT_SIZE];
    char airport_lat_deg[AIRPORT_SIDES][TEXT_SIZE];
    char airport_lat_min[AIRPORT_SIDES][TEXT_SIZE];
    char airport_lon_hemi[AIRPORT_SIDES][TEXT_SIZE];
    char airport_lon_deg[AIRPORT_SIDES][TEXT_SIZE];
    char airport_lon_min[AIRPORT_SIDES][TEXT_SIZE];

    RunwayRecord departure_runways[MAX_RUNWAYS];
    RunwayRecord destination_runways[MAX_RUNWAYS];
    int departure_runway_last;   // row of the last runway, -1 none
    int destination_runway_last; // row of the last runway, -1 none

    ProcedureRecord procedures[MAX_PROCEDURES];      // SIDs or STARs loaded
    int procedure_waypoint_count[MAX_PROCEDURES];    // waypoints of each procedure
    int chosen_procedure;        // procedure picked on a SIDs/STARs page

    // --- Plan library ----------------------------------------------------------
    char plan_names[MAX_PLANS][TEXT_SIZE]; // names of the listed plans
    int plans_overflow;          // 1: the list stopped at 60

    // --- Simulator values of the current frame (written by the update) ---------
    int clock_hours, clock_minutes, clock_seconds; // simulator clock
    int last_clock_seconds;      // clock_seconds of the previous frame
    int rate_whole, rate_hundredths; // RATE value
    double wind_direction;       // degrees
    double wind_speed;           // knots
    double present_lat;          // degrees, north positive
    double present_lon;          // degrees east, 0 to 360
    char lat_hemisphere[2];      // "N"/"S"
    char lon_hemisphere[2];      // "E"/"W"
    int lat_degrees, lat_minutes, lon_degrees, lon_minutes; // whole degrees and minutes
    double height_above_ground;  // feet

    // --- Guidance ----------------------------------------------------------------
    int descent_started;         // 1: top of descent to the active waypoint reached
    int vs_band;                 // last vertical-speed band: 0 none, 1-4 climb, 5 descent
    int heavy_load;              // 1: fuel above 65 % of capacity

    // --- File-reading buffers ----------------------------------------------------
    char read_token[LONG_TEXT_SIZE];   // one word
    char count_token[LONG_TEXT_SIZE];  // a count word
    char line_buffer[LINE_BUFFER_SIZE];// one line
};

// The one instance.
extern FmcState fmc;

// Puts the state into its load-time form: POS REF page, mini strip, a route of
// entries 0 and 1 (both empty) with entry 1 active, nothing executed, empty
// scratchpad.
void fmc_reset_state();
