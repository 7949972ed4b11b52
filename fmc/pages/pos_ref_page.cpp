// The POS REF page (page 6): clock, rate, wind, position and the active waypoint.
//
// Not built yet: the page shows empty lines and refuses its line-select keys.
// How the functions below plug into the screen and the key dispatch is told
// at the top of fmc/pages/pages.h.
#include "fmc/frame/text.h"
#include "fmc/pages/pages.h"

bool pos_ref_page_text(int, LineKind, char* text, size_t size) {
    copy_text(text, size, "");
    return true;
}

double pos_ref_page_key_term(int, LineKind) { return 0.0; }
int pos_ref_page_select(int, KeySide) { return 0; }
