// The SIDs and STARs pages (pages 31-38, 1/8 .. 8/8): the procedures the last
// load read for one airport, one per line pair, and the pick that puts a
// procedure's waypoints into the route.
//
// `procedure_side` (set by the load) says what the table holds: 1 the SIDs of
// the departure, listed against the left edge and picked with the left keys;
// 2 the STARs of the destination, mirrored against the right edge and picked
// with the right keys. Line pair k of page p shows slot (p - 31) * 6 + (k - 1),
// so the pages reach slots 0..47 of the 54-slot table. A slot with an empty
// name holds no procedure. Both lines of a pair share one colour, alternating
// cyan and white down the page (the screen's colour rule).
//
// The pages are left only by a pick or by the "TOO MANY WAYPOINTS" refusal;
// both show the ROUTE page.
#include "fmc/cdu/cdu.h"
#include "fmc/cdu/messages.h"
#include "fmc/frame/text.h"
#include "fmc/navdata/navdata.h"
#include "fmc/pages/pages.h"
#include "fmc/route/route.h"

#include <cstring>

namespace {

// Largest waypoint count + `route_count` a pick may reach. Beyond it the
// procedure's waypoints could run the route into the 54-entry table's end.
constexpr int MAX_COUNT_AFTER_PICK = 47;

// Characters of name and qualifier that a route label holds around its point:
// the name is shortened so that the label takes 14 at most, unless the
// qualifier alone is longer than 13 (the label then is the point and the
// qualifier, up to 27 characters).
constexpr int LABEL_NAME_AND_QUALIFIER = 13;

// Slot of the table beside line pair `line` of the current page.
int procedure_slot(int line) { return (fmc.current_page - PAGE_PROCEDURES_FIRST) * LINE_PAIRS + (line - 1); }

bool slot_in_table(int slot) { return slot >= 0 && slot < MAX_PROCEDURES; }

// The route label of a procedure: as much of its name as leaves room for the
// qualifier within 13 characters (none of it when the qualifier alone takes
// 13 or more), a point, then the qualifier.
void make_label(const ProcedureRecord& p, char* label, size_t size) {
    const char* name = p.field[PROC_NAME];
    const char* qualifier = p.field[PROC_QUALIFIER];
    int qualifier_chars = static_cast<int>(strnlen(qualifier, TEXT_SIZE));
    int name_chars = LABEL_NAME_AND_QUALIFIER - qualifier_chars;
    if (name_chars < 0) name_chars = 0;
    char short_name[TEXT_SIZE];
    copy_text(short_name, static_cast<size_t>(name_chars) + 1, name);
    format_text(label, size, "%s.%s", short_name, qualifier);
}

// Picks the procedure beside line pair `line` on the key's side.
int choose_procedure(int line, KeySide side) {
    int slot = procedure_slot(line);
    fmc.chosen_procedure = slot;

    int wanted_side = side == KEY_LEFT ? PROCEDURE_SID : PROCEDURE_STAR;
    if (fmc.procedure_side != wanted_side) return 0;
    if (!slot_in_table(slot)) return 0;

    const ProcedureRecord& p = fmc.procedures[slot];
    if (text_empty(p.field[PROC_NAME])) {
        show_message(MSG_INVALID_ENTRY);
        return 0;
    }
    if (fmc.procedure_waypoint_count[slot] + fmc.route_count > MAX_COUNT_AFTER_PICK) {
        show_message(MSG_TOO_MANY_WAYPOINTS);
        fmc.current_page = PAGE_ROUTE;
        return 0;
    }

    if (wanted_side == PROCEDURE_SID) {
        make_label(p, fmc.sid_label, sizeof fmc.sid_label);
        insert_procedure(slot);
    } else {
        make_label(p, fmc.star_label, sizeof fmc.star_label);
        insert_procedure(slot + ROUTE_PROCEDURE_STAR);
    }
    // Waypoints the lookup could not place are left out; its last message
    // stays in the scratchpad and the pick still counts.
    fmc.current_page = PAGE_ROUTE;
    return 1;
}

} // namespace

bool procedures_page_text(int line, LineKind kind, char* text, size_t size) {
    if (line < 1 || line > LINE_PAIRS) return false;
    int slot = procedure_slot(line);
    if (!slot_in_table(slot)) return false;
    const ProcedureRecord& p = fmc.procedures[slot];
    const char* name = p.field[PROC_NAME];
    const char* qualifier = p.field[PROC_QUALIFIER];

    // The arrows point at the keys that pick; they stand even beside an empty
    // slot. Long names and qualifiers are cut with the line at 27 characters.
    if (fmc.procedure_side == PROCEDURE_SID) {
        if (kind == LINE_LABEL) format_text(text, size, "%-27s", name);
        else format_text(text, size, "<- %-24s", qualifier);
    } else if (fmc.procedure_side == PROCEDURE_STAR) {
        if (kind == LINE_LABEL) format_text(text, size, "%27s", name);
        else format_text(text, size, "%24s ->", qualifier);
    } else {
        return false;
    }
    return true;
}

int procedures_page_select(int line, KeySide side) {
    if (line < 1 || line > LINE_PAIRS) return 0;
    if (fmc.current_page < PAGE_PROCEDURES_FIRST || fmc.current_page > PAGE_PROCEDURES_LAST) return 0;
    return choose_procedure(line, side);
}
