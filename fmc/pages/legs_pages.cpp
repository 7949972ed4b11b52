// The RTE LEGS pages (pages 21-29): the whole route, one entry per line pair
// and six entries a page, so line pair k of page p shows entry
// (p - 21) x 6 + (k - 1): page 1/9 entries 0..5, page 9/9 entries 48..53.
//
// Above each entry the label line gives the course and distance of the leg
// that ends at it; the data line its identifier (with the "SD|"/"SR|" prefix
// of a procedure waypoint) and its altitude. Entry 0, the departure, shows
// only the airport. Entries beyond the destination are empty and show blank.
//
// Left keys insert the typed waypoint before the entry of their line, or
// delete that entry when nothing is typed; procedure waypoints are protected
// (a SID's entirely, a STAR's but for an insertion before its first waypoint,
// and the destination behind a STAR). Right keys enter or clear the entry's
// altitude.
#include "fmc/frame/text.h"
#include "fmc/navdata/navdata.h"
#include "fmc/pages/pages.h"
#include "fmc/route/route.h"

namespace {

// Route entry shown on line pair `line` of the current page, or -1 when the
// current page is not a RTE LEGS page.
int entry_on_line(int line) {
    int page = fmc.current_page;
    if (page < PAGE_LEGS_FIRST || page > PAGE_LEGS_LAST || line < 1 || line > LINE_PAIRS) return -1;
    return (page - PAGE_LEGS_FIRST) * LINE_PAIRS + (line - 1);
}

bool is_sid_waypoint(int i) { return has_route_prefix(fmc.route_ident[i], ROUTE_SID_PREFIX); }
bool is_star_waypoint(int i) { return has_route_prefix(fmc.route_ident[i], ROUTE_STAR_PREFIX); }

// Why a left key may not touch entry i, whatever is typed or not.
bool left_key_protected(int i, bool typed) {
    if (is_sid_waypoint(i)) return true;                           // a SID is flown whole
    if (is_star_waypoint(i) && is_star_waypoint(i - 1)) return true; // only the STAR's first point takes a key
    if (is_star_waypoint(i) && !typed) return true;                 // ... and only to insert before it
    if (i == fmc.route_count && is_star_waypoint(i - 1)) return true; // the destination behind a STAR
    return false;
}

} // namespace

bool legs_page_text(int line, LineKind kind, char* text, size_t size) {
    int i = entry_on_line(line);
    if (i < 0) return false;
    if (i == 0) {
        if (kind == LINE_LABEL) copy_text(text, size, BLANK_LINE);
        else format_text(text, size, "%-27s", fmc.departure_airport);
        return true;
    }
    if (kind == LINE_LABEL)
        format_text(text, size, "%-12s%-5s", fmc.route_course_text[i], fmc.route_dist_text[i]);
    else
        format_text(text, size, "%-14s%13s", fmc.route_ident[i], fmc.route_alt_text[i]);
    return true;
}

int legs_page_select(int line, KeySide side) {
    int i = entry_on_line(line);
    if (i < 0) return 0;

    if (side == KEY_RIGHT) {
        if (set_waypoint_altitude(i) == 0) return 0;
        mark_line_changed(line);
        return 1;
    }

    // The departure takes no left key; nor does a blank line: a waypoint is
    // always inserted before an existing entry.
    if (i == 0 || text_empty(fmc.route_ident[i])) return 0;
    bool typed = !text_empty(fmc.scratchpad);
    if (left_key_protected(i, typed)) return 0;

    if (!typed) {
        delete_waypoint(i);   // does nothing on the destination
    } else if (text_empty(fmc.route_ident[MAX_ROUTE_ENTRIES - 1])) {
        take_scratchpad();
        insert_waypoint(i, LOOKUP_PILOT_CHOOSES);
    }
    // A full route (entry 53 in use) inserts nothing and keeps the typed text.
    mark_line_changed(line);
    return 1;
}
