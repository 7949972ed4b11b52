// The RTE LEGS pages (pages 21-29): the route, six entries a page.
//
// Not built yet: the page shows empty lines and refuses its line-select keys.
// How the functions below plug into the screen and the key dispatch is told
// at the top of fmc/pages/pages.h.
#include "fmc/frame/text.h"
#include "fmc/pages/pages.h"

bool legs_page_text(int, LineKind, char* text, size_t size) {
    copy_text(text, size, "");
    return true;
}

int legs_page_select(int, KeySide) { return 0; }
