// The ROUTE page (page 1): airports, runways, SID and STAR, the way into FLIGHT PLANS.
//
// Not built yet: the page shows empty lines and refuses its line-select keys.
// How the functions below plug into the screen and the key dispatch is told
// at the top of fmc/pages/pages.h.
#include "fmc/frame/text.h"
#include "fmc/pages/pages.h"

bool route_page_text(int, LineKind, char* text, size_t size) {
    copy_text(text, size, "");
    return true;
}

int route_page_select(int, KeySide) { return 0; }
