// The keypad: 38 character keys and CLR, typing into the scratchpad.
//
// The scratchpad is the gauge's single entry field and also where messages
// are shown. Its text and its typed count are separate: a message replaces the
// text but leaves the count, so the next key writes at the count's position.
#include <climits>
#include <cstdlib>

#include "fmc/cdu/cdu.h"
#include "fmc/frame/text.h"

namespace {

// Pages on which the keypad does not type: CHOOSE DESIRED POINT and FLIGHT
// PLANS (and the unused numbers between and after them, up to RTE LEGS).
bool typing_refused_on(int page) { return page >= PAGE_CHOOSE_FIRST && page < PAGE_LEGS_FIRST; }

// CLR is refused on CHOOSE DESIRED POINT and on the unused numbers 9, 16-20;
// on FLIGHT PLANS it cancels back to ROUTE.
bool clear_refused_on(int page) {
    return (page >= PAGE_CHOOSE_FIRST && page < PAGE_PLANS_MENU) ||
           (page > PAGE_PLANS_LIST_LAST && page < PAGE_LEGS_FIRST);
}
bool clear_cancels_on(int page) { return page >= PAGE_PLANS_MENU && page <= PAGE_PLANS_LIST_LAST; }

} // namespace

void empty_scratchpad() {
    clear_text(fmc.scratchpad);
    fmc.scratchpad_len = 0;
}

void take_scratchpad() {
    copy_text(fmc.entry_text, fmc.scratchpad);
    empty_scratchpad();
}

int typed_integer(const char* text) {
    long v = strtol(text, nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

int type_character(char c) {
    if (fmc.route_active == 1 || typing_refused_on(fmc.current_page)) return 0;
    // The scratchpad holds 27 characters; a 28th key is refused and changes
    // nothing. The count can only be out of range if something else broke it,
    // in which case typing is refused rather than writing outside the buffer.
    if (fmc.scratchpad_len < 0 || fmc.scratchpad_len >= SCRATCHPAD_MAX_CHARS) return 0;
    fmc.scratchpad[fmc.scratchpad_len] = c;
    fmc.scratchpad[fmc.scratchpad_len + 1] = '\0';
    fmc.scratchpad_len += 1;
    return 1;
}

int HOSTCALL clear_key(int, int) {
    if (fmc.route_active == 1 || clear_refused_on(fmc.current_page)) return 0;
    if (clear_cancels_on(fmc.current_page)) {
        empty_scratchpad();
        fmc.current_page = PAGE_ROUTE;
        return 1;
    }
    if (fmc.scratchpad_len <= 0 || fmc.scratchpad_len > SCRATCHPAD_MAX_CHARS) {
        // Nothing typed: a message or a left-over blank is erased whole.
        empty_scratchpad();
        return 1;
    }
    // The deleted character becomes a blank that the next key overwrites.
    fmc.scratchpad_len -= 1;
    fmc.scratchpad[fmc.scratchpad_len] = ' ';
    return 1;
}
