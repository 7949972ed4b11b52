// The FLIGHT PLANS pages: the menu (page 10) and the plan lists (pages 11-15).
//
// Not built yet: the page shows empty lines and refuses its line-select keys.
// How the functions below plug into the screen and the key dispatch is told
// at the top of fmc/pages/pages.h.
#include "fmc/frame/text.h"
#include "fmc/pages/pages.h"

bool plans_page_text(int, LineKind, char* text, size_t size) {
    copy_text(text, size, "");
    return true;
}

int plans_page_select(int, KeySide) { return 0; }
