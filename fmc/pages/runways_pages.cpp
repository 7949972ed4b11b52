// The RUNWAYS pages (pages 2-4, 1/3 .. 3/3): the runway list of the departure
// or of the destination airport, one runway per line pair, and the pick that
// copies a runway into the ROUTE page's frame.
//
// `runway_side` chooses the list (0 departure, 1 destination); the ROUTE page
// sets it when it opens these pages. Line pair k of page p shows slot
// (p - 2) * 6 + (k - 1) of that list: slots 0..5 on 1/3, 6..11 on 2/3 and
// 12..14 on the upper three pairs of 3/3. The lists come from the airport
// lookup (fmc/navdata) or a plan recall, with every slot past the last runway
// empty, so a slot is a runway exactly when its identifier is set.
//
// Departure runways sit against the left edge and are picked with the left
// keys; destination runways are mirrored against the right edge and picked
// with the right keys. The key beside the lower half of 3/3 on the list's side
// (4L/4R) reaches slot 15, which no line shows.
#include "fmc/cdu/cdu.h"
#include "fmc/frame/text.h"
#include "fmc/navdata/navdata.h"
#include "fmc/pages/pages.h"

namespace {

constexpr int RUNWAY_SIDE_DEPARTURE = 0;
constexpr int RUNWAY_SIDE_DESTINATION = 1;
constexpr int LAST_RUNWAYS_PAGE_LINES = 3;   // line pairs 3/3 shows runways on
constexpr int SLOT15_LINE = 4;               // 4L/4R on 3/3 pick the unshown slot 15

// Slot of the list beside line pair `line` of the current page.
int runway_slot(int line) { return (fmc.current_page - PAGE_RUNWAYS_FIRST) * LINE_PAIRS + (line - 1); }

const RunwayRecord* runway_list(int side) {
    return side == RUNWAY_SIDE_DEPARTURE ? fmc.departure_runways : fmc.destination_runways;
}

bool on_last_page() { return fmc.current_page == PAGE_RUNWAYS_LAST; }

// One runway line. Departure: identifier at the left edge, then the length in
// 5 and the frequency in 6 columns (18 characters). Destination: the same
// fields mirrored against the right edge (27 characters). An empty slot gives
// blanks; long words are cut with the line at 27 characters.
void runway_line(const RunwayRecord& r, char* text, size_t size) {
    const char* ident = r.field[RUNWAY_IDENT];
    const char* length = r.field[RUNWAY_LENGTH];
    const char* frequency = r.field[RUNWAY_FREQUENCY];
    if (fmc.runway_side == RUNWAY_SIDE_DEPARTURE)
        format_text(text, size, "%-3s  %5s  %6s", ident, length, frequency);
    else
        format_text(text, size, "%9s%6s  %5s  %3s", " ", frequency, length, ident);
}

// Picks the runway beside line pair `line` on the key's side and returns to
// the ROUTE page. The ROUTE page's lines show the new runway after the page
// change; no line toggle is needed.
int choose_runway(int line, KeySide side) {
    int wanted_side = side == KEY_LEFT ? RUNWAY_SIDE_DEPARTURE : RUNWAY_SIDE_DESTINATION;
    if (fmc.runway_side != wanted_side) return 0;
    // 3/3 lists slots 12..14 only; its fourth key reaches slot 15, the two
    // below it have nothing to pick.
    if (on_last_page() && line > SLOT15_LINE) return 0;

    int slot = runway_slot(line);
    if (slot < 0 || slot >= MAX_RUNWAYS) return 0;
    const RunwayRecord& r = runway_list(wanted_side)[slot];
    if (text_empty(r.field[RUNWAY_IDENT])) return 0;

    ChosenRunway& chosen = side == KEY_LEFT ? fmc.departure_runway : fmc.destination_runway;
    copy_text(chosen.ident, r.field[RUNWAY_IDENT]);
    copy_text(chosen.length, r.field[RUNWAY_LENGTH]);
    copy_text(chosen.frequency, r.field[RUNWAY_FREQUENCY]);
    fmc.current_page = PAGE_ROUTE;
    return 1;
}

} // namespace

bool runways_page_text(int line, LineKind kind, char* text, size_t size) {
    if (line < 1 || line > LINE_PAIRS) return false;
    if (kind == LINE_LABEL || (on_last_page() && line > LAST_RUNWAYS_PAGE_LINES)) {
        copy_text(text, size, BLANK_LINE);
        return true;
    }
    int slot = runway_slot(line);
    if (slot < 0 || slot >= MAX_RUNWAYS) return false;
    if (fmc.runway_side != RUNWAY_SIDE_DEPARTURE && fmc.runway_side != RUNWAY_SIDE_DESTINATION) return false;
    runway_line(runway_list(fmc.runway_side)[slot], text, size);
    return true;
}

int runways_page_select(int line, KeySide side) {
    if (line < 1 || line > LINE_PAIRS) return 0;
    if (fmc.current_page < PAGE_RUNWAYS_FIRST || fmc.current_page > PAGE_RUNWAYS_LAST) return 0;
    return choose_runway(line, side);
}
