// The FLIGHT PLANS pages: the menu (page 10) and the plan lists (pages 11-15).
//
// The menu is the CDU's way to the flight-plan library ("FMSplans.fmc") and
// to the two whole-route actions: view, store, recall and remove plans, clear
// the route in memory, or restart it from where the aircraft is. Only its
// left keys act (the common dispatch refuses the right ones); each reports
// that it acted, whatever its operation then leaves in the scratchpad.
//
// The list pages show the names that the last listing read from the library,
// twelve to a page: plan n (file order, from 0) stands on page 11 + n / 12,
// in the left column for n mod 12 < 6, on line (n mod 12) mod 6 + 1. A key
// picks the plan beside it; what the pick does follows `plans_mode` (view:
// nothing, recall, remove). Every pick reports that it acted, an empty line
// and a view pick too. PREV/NEXT page through the five lists and CLR returns
// to ROUTE; both are the page control's (fmc/cdu/).
//
// While these pages are shown the scratchpad line carries the way out
// ("  *** CLR *** - TO CANCEL", or the over-60 form) in place of whatever was
// typed before, and the keypad is refused.
#include "fmc/cdu/cdu.h"
#include "fmc/frame/text.h"
#include "fmc/pages/pages.h"
#include "fmc/route/plan_library.h"
#include "fmc/route/route.h"

namespace {


constexpr char MENU_ARROW[] = "<---                       ";

// A list line: the left column's name in 14 columns, the right column's
// right-aligned in the last 13. Names of up to 26 characters are cut at the
// line's end.
constexpr char LIST_LINE_FORMAT[] = "%-14s%13s";

void view_plans() { list_plans(PLANS_VIEW); }
void recall_plans() { list_plans(PLANS_RECALL); }
void remove_plans() { list_plans(PLANS_REMOVE); }

struct MenuItem {
    const char* label;    // label line of the item's line pair
    void (*action)();     // what its left key does
};

// One item per line pair, 1 to 6 from the top; every data line is the arrow
// pointing at the key.
constexpr MenuItem MENU[LINE_PAIRS] = {
    //  label line                       left key
    {"VIEW   - FILE              ",     view_plans},          // list the library to look at
    {"STORE  - CURRENT to FILE   ",     store_plan},          // route in memory into the library
    {"RECALL - FILE to CURRENT   ",     recall_plans},        // list, then a pick replaces the route
    {"REMOVE - FROM FILE         ",     remove_plans},        // list, then a pick deletes the plan
    {"REMOVE - FROM CURRENT      ",     clear_route},         // empty the route in memory
    {"RE-ESTABLISH - CURRENT     ",     reestablish_route},   // restart the route from the aircraft
};

bool on_list_page(int page) { return page >= PAGE_PLANS_LIST_FIRST && page <= PAGE_PLANS_LIST_LAST; }

// Plan index (file order) beside key `line` on `side` of the list page shown.
int plan_index(int line, KeySide side) {
    int column = side == KEY_RIGHT ? LINE_PAIRS : 0;
    return (fmc.current_page - PAGE_PLANS_LIST_FIRST) * PLANS_PER_LIST_PAGE + column + (line - 1);
}

} // namespace

bool plans_page_text(int line, LineKind kind, char* text, size_t size) {
    if (line < 1 || line > LINE_PAIRS) return false;
    int page = fmc.current_page;
    if (page == PAGE_PLANS_MENU) {
        copy_text(text, size, kind == LINE_LABEL ? MENU[line - 1].label : MENU_ARROW);
        return true;
    }
    if (!on_list_page(page)) return false;
    if (kind == LINE_LABEL) {
        copy_text(text, size, BLANK_LINE);
        return true;
    }
    format_text(text, size, LIST_LINE_FORMAT, fmc.plan_names[plan_index(line, KEY_LEFT)],
                fmc.plan_names[plan_index(line, KEY_RIGHT)]);
    return true;
}

int plans_page_select(int line, KeySide side) {
    if (line < 1 || line > LINE_PAIRS) return 0;
    int page = fmc.current_page;
    if (page != PAGE_PLANS_MENU && !on_list_page(page)) return 0;
    if (page == PAGE_PLANS_MENU && side != KEY_LEFT) return 0;

    // On these pages the scratchpad shows only the prompt, and typing is
    // refused, so characters typed before the menu was opened are already
    // gone from view. Their count goes too: otherwise, back on ROUTE after
    // an action that empties the text, the next key would be written behind
    // a run of NULs and never show.
    empty_scratchpad();

    if (page == PAGE_PLANS_MENU) {
        MENU[line - 1].action();
        return 1;
    }
    int index = plan_index(line, side);
    if (fmc.plans_mode == PLANS_RECALL) recall_plan(index);
    else if (fmc.plans_mode == PLANS_REMOVE) remove_plan(index);
    return 1;
}
