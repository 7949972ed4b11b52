// The ROUTE page (page 1): the frame of the flight. Departure and destination
// airports (which are also the first and last route entries), the runway
// picked at each with its length and frequency, the SID and STAR in the
// route, and the way into FLIGHT PLANS.
//
// Keys: 1L/1R enter an airport from the scratchpad or clear it (and with it
// both procedures' waypoints); 2L/2R clear a runway or open the RUNWAYS list;
// 4L/4R remove a procedure or load the list of SIDs/STARs; 6L opens FLIGHT
// PLANS. The other keys of the page do nothing.
#include <cstring>

#include "fmc/cdu/messages.h"
#include "fmc/frame/text.h"
#include "fmc/navdata/navdata.h"
#include "fmc/pages/pages.h"
#include "fmc/route/route.h"

namespace {

// Line pairs of the page.
constexpr int LINE_AIRPORTS = 1;
constexpr int LINE_RUNWAYS = 2;
constexpr int LINE_LENGTHS = 3;
constexpr int LINE_PROCEDURES = 4;
constexpr int LINE_FREQUENCIES = 5;
constexpr int LINE_PLANS = 6;

// Longest airport identifier the page accepts (characters).
constexpr size_t MAX_AIRPORT_CHARS = 4;

// Data lines put the departure side's text on the left and the destination
// side's on the right.
constexpr const char TWO_SIDES_FORMAT[] = "%-13s%14s";

constexpr const char* LABELS[LINE_PAIRS] = {
    "DEPT                   DEST",
    "RUNWAY               RUNWAY",
    "LENGTH               LENGTH",
    "SID                    STAR",
    "FREQUENCY         FREQUENCY",
    "FLIGHT PLANS               ",
};

struct SideFields {
    int side;                  // DEPARTURE_SIDE or DESTINATION_SIDE
    char* airport;             // departure_airport / destination_airport
    ChosenRunway* runway;      // departure_runway / destination_runway
    char* label;               // sid_label / star_label
    size_t airport_size;
    size_t label_size;
};

SideFields side_fields(KeySide key) {
    if (key == KEY_LEFT)
        return {DEPARTURE_SIDE, fmc.departure_airport, &fmc.departure_runway, fmc.sid_label,
                sizeof fmc.departure_airport, sizeof fmc.sid_label};
    return {DESTINATION_SIDE, fmc.destination_airport, &fmc.destination_runway, fmc.star_label,
            sizeof fmc.destination_airport, sizeof fmc.star_label};
}

// Procedure waypoints form one run right after the departure (SID) and one
// right before the destination (STAR). Both removals are silent: the caller
// marks the lines it changes. Each loop only continues while a deletion can
// actually shorten the route, so an airport whose identifier happens to
// carry a procedure prefix can never keep it spinning.
void remove_sid_waypoints() {
    while (fmc.route_count > 1 && has_route_prefix(fmc.route_ident[1], ROUTE_SID_PREFIX))
        delete_waypoint(1 + ROUTE_DELETE_SILENT);
}

void remove_star_waypoints() {
    while (fmc.route_count > 1 &&
           has_route_prefix(fmc.route_ident[fmc.route_count - 1], ROUTE_STAR_PREFIX))
        delete_waypoint(fmc.route_count - 1 + ROUTE_DELETE_SILENT);
}

// 1L/1R with text typed (or with no airport yet): the typed identifier is
// looked up and becomes the departure (entry 0) or the destination (entry
// `route_count`). Over an airport already set it replaces it in place; the
// runway, the procedures and their entries stay.
int enter_airport(KeySide key) {
    // The typed text is taken whatever follows.
    take_scratchpad();
    if (strlen(fmc.entry_text) > MAX_AIRPORT_CHARS) {
        show_message(MSG_INVALID_ENTRY);
        return 0;
    }

    SideFields s = side_fields(key);
    double lat = 0.0, lon = 0.0;   // degrees
    if (!find_airport(s.side, fmc.entry_text, AIRPORT_REPORTING, &lat, &lon)) return 0;
    copy_text(s.airport, s.airport_size, fmc.entry_text);

    if (key == KEY_LEFT) {
        copy_text(fmc.route_ident[0], fmc.departure_airport);
        fmc.route_lat[0] = lat;
        fmc.route_lon[0] = lon;
        fmc.route_alt[0] = 0;   // the departure has no altitude; its text is left alone
        if (!text_empty(fmc.route_ident[1])) compute_leg(1);
    } else {
        int last = fmc.route_count;
        copy_text(fmc.route_ident[last], fmc.destination_airport);
        copy_text(fmc.route_alt_text[last], ROUTE_DEFAULT_ALT_TEXT);
        fmc.route_alt[last] = ROUTE_DEFAULT_ALT;
        fmc.route_lat[last] = lat;
        fmc.route_lon[last] = lon;
        if (!text_empty(fmc.route_ident[last - 1])) compute_leg(last);
        update_progress(0);
    }
    mark_line_changed(LINE_AIRPORTS);
    return 1;
}

// 1L/1R with no text typed and the side's airport set: the airport goes, and
// with it its runway and both procedures. Its entry (0 or `route_count`)
// stays in the route, empty. Without a departure the first leg reads zero;
// its texts keep the old leg until it is computed again.
int clear_airport(KeySide key) {
    SideFields s = side_fields(key);
    copy_text(s.airport, s.airport_size, "");
    *s.runway = ChosenRunway{};
    remove_sid_waypoints();
    remove_star_waypoints();
    clear_text(fmc.sid_label);
    clear_text(fmc.star_label);

    if (key == KEY_LEFT) {
        clear_route_entry(0);
        fmc.route_course[1] = 0.0;
        fmc.route_dist[1] = 0.0;
    } else {
        clear_route_entry(fmc.route_count);
        update_progress(0);
    }
    mark_line_changed(LINE_AIRPORTS);
    mark_line_changed(LINE_RUNWAYS);
    mark_line_changed(LINE_LENGTHS);
    mark_line_changed(LINE_PROCEDURES);
    mark_line_changed(LINE_FREQUENCIES);
    return 1;
}

int airport_key(KeySide key) {
    SideFields s = side_fields(key);
    if (!text_empty(fmc.scratchpad) || text_empty(s.airport)) return enter_airport(key);
    return clear_airport(key);
}

// 2L/2R: a runway set and nothing typed clears the runway; no runway opens
// the side's RUNWAYS list (typed text is thrown away) when its airport is
// set; anything else only redraws the line.
int runway_key(KeySide key) {
    SideFields s = side_fields(key);
    bool typed = !text_empty(fmc.scratchpad);
    if (!text_empty(s.runway->ident) && !typed) {
        *s.runway = ChosenRunway{};
        mark_line_changed(LINE_LENGTHS);
        mark_line_changed(LINE_FREQUENCIES);
        mark_line_changed(LINE_RUNWAYS);
        return 1;
    }
    if (text_empty(s.runway->ident)) {
        empty_scratchpad();
        if (!text_empty(s.airport)) {
            fmc.runway_side = s.side;
            fmc.current_page = PAGE_RUNWAYS_FIRST;
            return 1;
        }
    }
    mark_line_changed(LINE_RUNWAYS);
    return 1;
}

// 4L/4R: both airports must be set. A procedure in the route is removed
// (whatever is typed, which stays); otherwise the side's procedures are loaded
// and the first SIDs/STARs page opens.
int procedure_key(KeySide key) {
    if (text_empty(fmc.departure_airport) || text_empty(fmc.destination_airport)) {
        show_message(MSG_INVALID_ENTRY);
        return 0;
    }
    SideFields s = side_fields(key);
    if (text_empty(s.label)) {
        ProcedureKind kind = key == KEY_LEFT ? PROCEDURE_SID : PROCEDURE_STAR;
        if (!load_procedures(kind)) return 0;
        fmc.procedure_side = kind;
        fmc.current_page = PAGE_PROCEDURES_FIRST;
        return 1;
    }
    if (key == KEY_LEFT) remove_sid_waypoints();
    else remove_star_waypoints();
    copy_text(s.label, s.label_size, "");
    mark_line_changed(LINE_PROCEDURES);
    return 1;
}

} // namespace

bool route_page_text(int line, LineKind kind, char* text, size_t size) {
    if (line < 1 || line > LINE_PAIRS) return false;
    if (kind == LINE_LABEL) {
        copy_text(text, size, LABELS[line - 1]);
        return true;
    }
    switch (line) {
    case LINE_AIRPORTS:
        format_text(text, size, TWO_SIDES_FORMAT, fmc.departure_airport, fmc.destination_airport);
        break;
    case LINE_RUNWAYS:
        format_text(text, size, TWO_SIDES_FORMAT, fmc.departure_runway.ident, fmc.destination_runway.ident);
        break;
    case LINE_LENGTHS:
        format_text(text, size, TWO_SIDES_FORMAT, fmc.departure_runway.length, fmc.destination_runway.length);
        break;
    case LINE_PROCEDURES:
        format_text(text, size, TWO_SIDES_FORMAT, fmc.sid_label, fmc.star_label);
        break;
    case LINE_FREQUENCIES:
        format_text(text, size, TWO_SIDES_FORMAT, fmc.departure_runway.frequency,
                    fmc.destination_runway.frequency);
        break;
    default:
        copy_text(text, size, "<---                       ");
        break;
    }
    return true;
}

int route_page_select(int line, KeySide side) {
    switch (line) {
    case LINE_AIRPORTS: return airport_key(side);
    case LINE_RUNWAYS: return runway_key(side);
    case LINE_PROCEDURES: return procedure_key(side);
    case LINE_PLANS:
        if (side != KEY_LEFT) return 0;
        fmc.current_page = PAGE_PLANS_MENU;
        mark_line_changed(LINE_PLANS);
        return 1;
    default: return 0;
    }
}
