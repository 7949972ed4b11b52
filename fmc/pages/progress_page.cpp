// The PROGRESS page (page 5): FROM, TO, NEXT and DEST with their times, the fuel.
//
// Not built yet: the page shows empty lines and refuses its line-select keys.
// How the functions below plug into the screen and the key dispatch is told
// at the top of fmc/pages/pages.h.
#include "fmc/frame/text.h"
#include "fmc/pages/pages.h"

bool progress_page_text(int, LineKind, char* text, size_t size) {
    copy_text(text, size, "");
    return true;
}

double progress_page_key_term(int, LineKind) { return 0.0; }
int progress_page_select(int, KeySide) { return 0; }
