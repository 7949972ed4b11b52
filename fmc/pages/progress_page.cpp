// The PROGRESS page (page 5): where the flight stands along the route.
//
// FROM is the entry last left behind, with the clock time of the last
// progress refresh (ATA) and the fuel on board; TO is the active entry, NEXT
// the one after it and DEST the destination airport, each with its estimated
// time of arrival. The page only formats texts kept in the FMC state: the
// route model's progress refresh writes FROM, TO, NEXT and the times at
// discrete moments (route edits, sequencing, recall, UPDATE), while the
// per-frame update rewrites the fuel figure every frame. The TO pair is drawn
// in magenta by the screen's colour rule.
//
// Identifiers hold up to 26 characters, so a line may come out longer than
// the screen: it is cut at 27 characters.
#include "fmc/cdu/cdu.h"
#include "fmc/frame/binding.h"
#include "fmc/frame/text.h"
#include "fmc/pages/pages.h"
#include "fmc/route/route.h"

namespace {

// Line pairs of the page.
constexpr int FROM_LINE = 1, TO_LINE = 2, NEXT_LINE = 3, DEST_LINE = 4, BLANK_PAIR = 5, UPDATE_LINE = 6;

// Progress refresh that keeps the ATA (the UPDATE form).
constexpr int KEEP_ATA = 1;

// Label lines, one per line pair.
constexpr const char* const LABELS[LINE_PAIRS] = {
    "FROM        ATA        FUEL",
    "TO          ETA            ",
    "NEXT        ETA            ",
    "DEST        ETA            ",
    BLANK_LINE,
    "                     UPDATE",
};

} // namespace

bool progress_page_text(int line, LineKind kind, char* text, size_t size) {
    if (line < 1 || line > LINE_PAIRS) return false;
    if (kind == LINE_LABEL) {
        copy_text(text, size, LABELS[line - 1]);
        return true;
    }
    switch (line) {
    case FROM_LINE: format_text(text, size, "%-11s%5s%11s", fmc.progress_from, fmc.progress_ata, fmc.fuel_text); break;
    case TO_LINE: format_text(text, size, "%-11s%5s", fmc.progress_to, fmc.progress_to_eta); break;
    case NEXT_LINE: format_text(text, size, "%-11s%5s", fmc.progress_next, fmc.progress_next_eta); break;
    case DEST_LINE: format_text(text, size, "%-11s%5s", fmc.destination_airport, fmc.progress_dest_eta); break;
    case BLANK_PAIR: copy_text(text, size, BLANK_LINE); break;
    default: copy_text(text, size, "                       --->"); break;
    }
    return true;
}

// The fuel figure changes every frame while the other texts stand still, so
// FROM's data line carries the tank quantities in its redraw key.
double progress_page_key_term(int line, LineKind kind) {
    if (line != FROM_LINE || kind != LINE_DATA) return 0.0;
    return sim_var_value(VAR_FUEL_1) + sim_var_value(VAR_FUEL_2) + sim_var_value(VAR_FUEL_3);
}

// UPDATE recomputes the texts from the clock now, keeping the ATA, and
// redraws FROM, TO, NEXT and DEST. FROM is redrawn too: passing the
// destination does not refresh the texts, so the first UPDATE after it moves
// FROM onto the destination, and with the tanks standing still (fuel not
// burning) nothing else would redraw that line. The key dispatch reports the
// key as refused afterwards whatever this returns; every other key does
// nothing here.
int progress_page_select(int line, KeySide side) {
    if (line != UPDATE_LINE || side != KEY_RIGHT) return 0;
    update_progress(KEEP_ATA);
    mark_line_changed(FROM_LINE);
    mark_line_changed(TO_LINE);
    mark_line_changed(NEXT_LINE);
    mark_line_changed(DEST_LINE);
    return 0;
}
