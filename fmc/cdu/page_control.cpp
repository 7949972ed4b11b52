// Page control: the function keys under the screen and the common dispatch of
// the twelve line-select keys.
//
// Page numbers and their groups are in cdu.h. The refusals below are written
// as page ranges; the unused numbers (9, 16-20, 30) fall in with their
// neighbours, and no key ever sets one of them.
#include <climits>
#include <cstddef>

#include "fmc/cdu/cdu.h"
#include "fmc/cdu/messages.h"
#include "fmc/pages/pages.h"

namespace {

struct PageRange {
    int first;   // first page of the range
    int last;    // last page of the range
};

constexpr int LAST_PAGE = INT_MAX;     // "and above"
constexpr int MAX_RANGES = 4;

// Ends of page ranges that fall on unused numbers.
constexpr int LAST_BEFORE_LEGS = PAGE_LEGS_FIRST - 1;     // 20: CHOOSE, FLIGHT PLANS, 16-20 end here
constexpr int BETWEEN_LEGS_AND_PROCEDURES = PAGE_LEGS_LAST + 1;  // 30
constexpr int AFTER_PROCEDURES = PAGE_PROCEDURES_LAST + 1;       // 39 and above

template <size_t N>
bool in_ranges(int page, const PageRange (&ranges)[N]) {
    for (const PageRange& r : ranges)
        if (r.first != 0 && page >= r.first && page <= r.last) return true;
    return false;
}

// Pages on which RTE, LEGS, PROG, POS and EXEC do nothing: CHOOSE DESIRED
// POINT, FLIGHT PLANS and SIDs/STARs. Picking a listed point, a plan or a
// procedure (or CLR on FLIGHT PLANS) is the only way off those pages.
bool page_keys_refused_on(int page) {
    return (page >= PAGE_CHOOSE_FIRST && page <= LAST_BEFORE_LEGS) || page > PAGE_LEGS_LAST;
}

// The groups of numbered pages that PREV and NEXT move through. They move
// only within a group: PREV from all but its first page, NEXT from all but
// its last.
constexpr PageRange PAGED_GROUPS[] = {
    //  first                   last
    {PAGE_RUNWAYS_FIRST,     PAGE_RUNWAYS_LAST},      // RUNWAYS 1/3 .. 3/3
    {PAGE_CHOOSE_FIRST,      PAGE_CHOOSE_LAST},       // CHOOSE 1/2, 2/2
    {PAGE_PLANS_LIST_FIRST,  PAGE_PLANS_LIST_LAST},   // FLIGHT PLANS lists 1/5 .. 5/5
    {PAGE_LEGS_FIRST,        PAGE_LEGS_LAST},         // RTE LEGS 1/9 .. 9/9
    {PAGE_PROCEDURES_FIRST,  PAGE_PROCEDURES_LAST},   // SIDs/STARs 1/8 .. 8/8
};

// Moves `step` pages (-1 or +1) when that stays within the group of the page
// shown.
int step_page(int step) {
    int page = fmc.current_page;
    for (const PageRange& g : PAGED_GROUPS) {
        if (page < g.first || page > g.last) continue;
        int to = page + step;
        if (to < g.first || to > g.last) return 0;
        fmc.current_page = to;
        return 1;
    }
    return 0;
}

int select_page(int page) {
    if (page_keys_refused_on(fmc.current_page)) return 0;
    fmc.current_page = page;
    return 1;
}

// Pages on which a line-select key is refused before the page sees it (the
// route being active refuses every key as well).
struct LineKeyRefusal {
    int line;                       // 1..6
    int sides;                      // 1 left only, 2 right only, 3 both
    PageRange refused[MAX_RANGES];  // refused page ranges, unused ranges {0, 0}
};

constexpr int LEFT_ONLY = 1, RIGHT_ONLY = 2, BOTH_SIDES = 3;

// Short names for the table: PROGRESS, CHOOSE 1/2, RUNWAYS 3/3, and the
// unused numbers up to 20, at 30 and from 39.
constexpr int PROG = PAGE_PROGRESS, CHOOSE = PAGE_CHOOSE_FIRST, RUNWAYS_3 = PAGE_RUNWAYS_LAST;
constexpr int TO_20 = LAST_BEFORE_LEGS, P30 = BETWEEN_LEGS_AND_PROCEDURES, P39 = AFTER_PROCEDURES;

constexpr LineKeyRefusal LINE_KEY_REFUSALS[] = {
    //  line  sides        refused pages
    {1,   BOTH_SIDES,  {{PROG, PAGE_LEGS_FIRST},   {P30, P30},   {P39, LAST_PAGE}, {0, 0}}},
    {2,   BOTH_SIDES,  {{PROG, TO_20},             {P30, P30},   {P39, LAST_PAGE}, {0, 0}}},
    {3,   BOTH_SIDES,  {{PAGE_ROUTE, PAGE_ROUTE},  {PROG, TO_20},   {P30, P30},    {P39, LAST_PAGE}}},
    {4,   LEFT_ONLY,   {{PROG, PROG},              {CHOOSE, TO_20}, {P30, P30},    {P39, LAST_PAGE}}},
    {4,   RIGHT_ONLY,  {{PROG, TO_20},             {P30, P30},   {P39, LAST_PAGE}, {0, 0}}},
    {5,   BOTH_SIDES,  {{PAGE_ROUTE, PAGE_ROUTE},  {RUNWAYS_3, TO_20}, {P30, P30}, {P39, LAST_PAGE}}},
    {6,   LEFT_ONLY,   {{RUNWAYS_3, TO_20},        {PAGE_LEGS_LAST, P30}, {P39, LAST_PAGE}, {0, 0}}},
    {6,   RIGHT_ONLY,  {{PAGE_ROUTE, PAGE_ROUTE},  {RUNWAYS_3, TO_20}, {P30, P30}, {P39, LAST_PAGE}}},
};

int page_action(int line, KeySide side) {
    const PageGroup* group = page_group(fmc.current_page);
    if (group == nullptr || group->select == nullptr) return 0;
    return group->select(line, side);
}

// Every entry from the active one up to, but not including, the destination
// needs an altitude before the route can be flown.
bool route_complete() {
    if (text_empty(fmc.departure_airport) || text_empty(fmc.destination_airport)) return false;
    // Beyond the destination (after it has been passed, or after deletions
    // behind a WPT choice) there is nothing left to fly towards.
    if (fmc.route_first > fmc.route_count) return false;
    int first = fmc.route_first < 0 ? 0 : fmc.route_first;
    for (int i = first; i < fmc.route_count && i < MAX_ROUTE_ENTRIES; ++i)
        if (text_empty(fmc.route_alt_text[i])) return false;
    return true;
}

} // namespace

int HOSTCALL brightness_key(int, int) {
    fmc.bright_mode = 1 - fmc.bright_mode;
    return 1;
}

int HOSTCALL route_key(int, int) { return select_page(PAGE_ROUTE); }
int HOSTCALL legs_key(int, int) { return select_page(PAGE_LEGS_FIRST); }
int HOSTCALL progress_key(int, int) { return select_page(PAGE_PROGRESS); }
int HOSTCALL pos_ref_key(int, int) { return select_page(PAGE_POS_REF); }

int HOSTCALL prev_key(int, int) { return step_page(-1); }
int HOSTCALL next_key(int, int) { return step_page(+1); }

int HOSTCALL exec_key(int, int) {
    if (page_keys_refused_on(fmc.current_page)) return 0;
    if (fmc.route_active == 1) {
        // Releasing the route always works, complete or not.
        fmc.route_active = 0;
        fmc.route_executed = 0;
        return 1;
    }
    if (!route_complete()) {
        show_message(MSG_INCOMPLETE_PLAN);
        return 0;
    }
    fmc.route_active = 1;
    fmc.route_executed = 1;
    return 1;
}

bool line_key_refused(int line, KeySide side) {
    if (fmc.route_active == 1) return true;
    int side_bit = side == KEY_LEFT ? LEFT_ONLY : RIGHT_ONLY;
    for (const LineKeyRefusal& r : LINE_KEY_REFUSALS)
        if (r.line == line && (r.sides & side_bit) != 0) return in_ranges(fmc.current_page, r.refused);
    return true;
}

int line_select(int line, KeySide side) {
    if (line < 1 || line > LINE_PAIRS) return 0;
    int page = fmc.current_page;

    // UPDATE on PROGRESS refreshes the progress texts and then reports the
    // key as refused, as the page's refusal table has it.
    if (page == PAGE_PROGRESS && line == 6 && side == KEY_RIGHT) page_action(line, side);

    // Picks on the list pages: they act even while the route is active, and
    // the key always reports that it acted.
    bool choose_pick = page >= PAGE_CHOOSE_FIRST && page <= PAGE_CHOOSE_LAST && side == KEY_LEFT;
    bool menu_pick = page == PAGE_PLANS_MENU && side == KEY_LEFT;
    bool plan_pick = page >= PAGE_PLANS_LIST_FIRST && page <= PAGE_PLANS_LIST_LAST;
    if (choose_pick || menu_pick || plan_pick) {
        page_action(line, side);
        return 1;
    }

    if (line_key_refused(line, side)) return 0;
    return page_action(line, side);
}
