// The CHOOSE DESIRED POINT pages (pages 7-8): the matches of a waypoint lookup.
//
// Not built yet: the page shows empty lines and refuses its line-select keys.
// How the functions below plug into the screen and the key dispatch is told
// at the top of fmc/pages/pages.h.
#include "fmc/frame/text.h"
#include "fmc/pages/pages.h"

bool choose_page_text(int, LineKind, char* text, size_t size) {
    copy_text(text, size, "");
    return true;
}

int choose_page_select(int, KeySide) { return 0; }
