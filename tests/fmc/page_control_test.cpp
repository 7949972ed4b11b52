// Page control: page keys, PREV/NEXT, BRT/DIM, EXEC and the refusals of the
// line-select dispatch.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <set>
#include <string>

#include "fmc/cdu/cdu.h"
#include "fmc/cdu/messages.h"
#include "fmc/frame/fmc_state.h"
#include "fmc/frame/text.h"
#include "fmc/pages/pages.h"

namespace {

constexpr int HIGHEST_PAGE_TRIED = 45;

std::set<int> pages(std::initializer_list<std::pair<int, int>> ranges) {
    std::set<int> s;
    for (auto [first, last] : ranges)
        for (int p = first; p <= last; ++p) s.insert(p);
    return s;
}

class PageControl : public testing::Test {
protected:
    void SetUp() override { fmc_reset_state(); }
};

TEST_F(PageControl, PageKeysSelectTheirPageOutsideTheListPages) {
    const std::set<int> acting = pages({{1, 6}, {21, 29}});
    struct Key {
        int (*handler)(int, int);
        int page;
    } keys[] = {{route_key, 1}, {legs_key, 21}, {progress_key, 5}, {pos_ref_key, 6}};
    for (int page = 1; page <= HIGHEST_PAGE_TRIED; ++page) {
        for (const Key& k : keys) {
            fmc.current_page = page;
            int acted = k.handler(0, 0);
            EXPECT_EQ(acted, acting.count(page) ? 1 : 0) << "page " << page << " key to " << k.page;
            EXPECT_EQ(fmc.current_page, acted ? k.page : page);
        }
    }
    // Page selection does not look at the route being active.
    fmc.current_page = PAGE_PROGRESS;
    fmc.route_active = 1;
    EXPECT_EQ(route_key(0, 0), 1);
    EXPECT_EQ(fmc.current_page, PAGE_ROUTE);
}

TEST_F(PageControl, PrevAndNextStayInsideTheirGroup) {
    const std::set<int> prev_from = pages({{3, 4}, {8, 8}, {12, 15}, {22, 29}, {32, 38}});
    const std::set<int> next_from = pages({{2, 3}, {7, 7}, {11, 14}, {21, 28}, {31, 37}});
    for (int page = 1; page <= HIGHEST_PAGE_TRIED; ++page) {
        fmc.current_page = page;
        EXPECT_EQ(prev_key(0, 0), prev_from.count(page) ? 1 : 0) << "PREV on " << page;
        EXPECT_EQ(fmc.current_page, prev_from.count(page) ? page - 1 : page);
        fmc.current_page = page;
        EXPECT_EQ(next_key(0, 0), next_from.count(page) ? 1 : 0) << "NEXT on " << page;
        EXPECT_EQ(fmc.current_page, next_from.count(page) ? page + 1 : page);
    }
}

TEST_F(PageControl, BrightnessTogglesOnEveryPage) {
    fmc.route_active = 1;
    for (int page : {1, 7, 10, 15, 31, 38}) {
        fmc.current_page = page;
        int before = fmc.bright_mode;
        EXPECT_EQ(brightness_key(0, 0), 1);
        EXPECT_EQ(fmc.bright_mode, 1 - before);
        EXPECT_EQ(fmc.current_page, page);
    }
}

// A route of the departure, `alts` entries after it and the destination:
// alts[i] is the altitude text of entry i ('x' set, '.' empty).
void make_route(const char* departure, const char* destination, const char* alts, int first) {
    copy_text(fmc.departure_airport, departure);
    copy_text(fmc.destination_airport, destination);
    int count = static_cast<int>(strlen(alts)) - 1;
    fmc.route_count = count;
    fmc.route_first = first;
    for (int i = 0; i <= count; ++i) copy_text(fmc.route_alt_text[i], alts[i] == 'x' ? "10000" : "");
}

struct ExecCase {
    const char* name;
    const char* departure;
    const char* destination;
    const char* alts;     // entry 0 .. destination
    int first;            // active entry
    int accepted;
};

TEST_F(PageControl, ExecNeedsBothAirportsAndEveryAltitudeAhead) {
    const ExecCase cases[] = {
        {"complete", "KJFK", "KBOS", ".xx.", 1, 1},
        {"airports only", "KJFK", "KBOS", "..", 1, 1},
        {"empty altitude ahead", "KJFK", "KBOS", ".x.x", 1, 0},
        {"empty altitude on the last waypoint", "KJFK", "KBOS", ".xx..", 1, 0},
        {"empty altitude behind the active entry", "KJFK", "KBOS", "..xx.", 2, 1},
        {"no departure", "", "KBOS", ".xx.", 1, 0},
        {"no destination", "KJFK", "", ".xx.", 1, 0},
        {"destination passed", "KJFK", "KBOS", ".xxx", 4, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fmc_reset_state();
        fmc.current_page = PAGE_ROUTE;
        make_route(c.departure, c.destination, c.alts, c.first);
        type_character('A');
        EXPECT_EQ(exec_key(0, 0), c.accepted);
        EXPECT_EQ(fmc.route_active, c.accepted);
        EXPECT_EQ(fmc.route_executed, c.accepted);
        EXPECT_STREQ(fmc.scratchpad, c.accepted ? "A" : "INCOMPLETE FLIGHT PLAN");
        EXPECT_EQ(fmc.scratchpad_len, 1);
    }
}

TEST_F(PageControl, ExecReleasesAnActiveRouteEvenWhenIncomplete) {
    make_route("KJFK", "KBOS", ".xx.", 1);
    fmc.current_page = PAGE_LEGS_FIRST;
    ASSERT_EQ(exec_key(0, 0), 1);
    copy_text(fmc.route_alt_text[1], "");
    copy_text(fmc.departure_airport, "");
    EXPECT_EQ(exec_key(0, 0), 1);
    EXPECT_EQ(fmc.route_active, 0);
    EXPECT_EQ(fmc.route_executed, 0);
    EXPECT_STREQ(fmc.scratchpad, "");
}

TEST_F(PageControl, ExecIsRefusedOnTheListPages) {
    make_route("KJFK", "KBOS", ".xx.", 1);
    fmc.route_active = 1;
    fmc.route_executed = 1;
    for (int page : {7, 8, 9, 10, 15, 20, 30, 31, 38}) {
        fmc.current_page = page;
        EXPECT_EQ(exec_key(0, 0), 0) << page;
        EXPECT_EQ(fmc.route_active, 1) << page;
        EXPECT_EQ(fmc.route_executed, 1) << page;
    }
}

struct LineKeyCase {
    int line;
    KeySide side;
    std::set<int> reaches_page;   // pages on which the page's own action is asked
};

TEST_F(PageControl, LineKeysReachThePageOnlyWhereTheyAct) {
    const std::set<int> lists = pages({{21, 29}, {31, 38}});
    auto with_lists = [&](std::initializer_list<std::pair<int, int>> r) {
        std::set<int> s = pages(r);
        s.insert(lists.begin(), lists.end());
        return s;
    };
    const LineKeyCase cases[] = {
        {1, KEY_LEFT, pages({{1, 4}, {22, 29}, {31, 38}})},
        {1, KEY_RIGHT, pages({{1, 4}, {22, 29}, {31, 38}})},
        {2, KEY_LEFT, with_lists({{1, 4}})},
        {2, KEY_RIGHT, with_lists({{1, 4}})},
        {3, KEY_LEFT, with_lists({{2, 4}})},
        {3, KEY_RIGHT, with_lists({{2, 4}})},
        {4, KEY_LEFT, with_lists({{1, 4}, {6, 6}})},
        {4, KEY_RIGHT, with_lists({{1, 4}})},
        {5, KEY_LEFT, with_lists({{2, 3}})},
        {5, KEY_RIGHT, with_lists({{2, 3}})},
        {6, KEY_LEFT, pages({{1, 3}, {21, 28}, {31, 38}})},
        {6, KEY_RIGHT, with_lists({{2, 3}})},
    };
    for (const auto& c : cases) {
        for (int page = 1; page <= HIGHEST_PAGE_TRIED; ++page) {
            fmc.current_page = page;
            fmc.route_active = 0;
            EXPECT_EQ(line_key_refused(c.line, c.side), c.reaches_page.count(page) == 0)
                << c.line << (c.side == KEY_LEFT ? "L" : "R") << " on page " << page;
            fmc.route_active = 1;
            EXPECT_TRUE(line_key_refused(c.line, c.side));
        }
    }
}

TEST_F(PageControl, PicksOnTheListPagesAlwaysReportActing) {
    // Empty lists: the picks find nothing to act on.
    fmc.dup_last = -1;
    fmc.plans_mode = 1;
    fmc.route_active = 1;
    for (int line = 1; line <= 6; ++line) {
        for (int page : {7, 8}) {
            fmc.current_page = page;
            EXPECT_EQ(line_select(line, KEY_LEFT), 1) << page << " " << line;
            fmc.current_page = page;
            EXPECT_EQ(line_select(line, KEY_RIGHT), 0) << page << " " << line;
        }
        for (int page = PAGE_PLANS_LIST_FIRST; page <= PAGE_PLANS_LIST_LAST; ++page) {
            for (KeySide side : {KEY_LEFT, KEY_RIGHT}) {
                fmc.current_page = page;
                EXPECT_EQ(line_select(line, side), 1) << page << " " << line;
            }
        }
        fmc.current_page = PAGE_PLANS_MENU;
        EXPECT_EQ(line_select(line, KEY_RIGHT), 0) << line;
    }
}

TEST_F(PageControl, EveryPageNumberHasItsGroupAndTheUnusedOnesNone) {
    for (int page = -1; page <= HIGHEST_PAGE_TRIED; ++page) {
        bool used = pages({{1, 8}, {10, 15}, {21, 29}, {31, 38}}).count(page) != 0;
        const PageGroup* group = page_group(page);
        EXPECT_EQ(group != nullptr, used) << page;
        if (group == nullptr) continue;
        EXPECT_LE(group->first_page, page);
        EXPECT_GE(group->last_page, page);
        EXPECT_NE(group->text, nullptr);
        EXPECT_NE(group->select, nullptr);
    }
    // Pages of one group are served by the same functions.
    EXPECT_EQ(page_group(2), page_group(4));
    EXPECT_EQ(page_group(21), page_group(29));
    EXPECT_EQ(page_group(31), page_group(38));
    EXPECT_NE(page_group(5), page_group(6));
    // PROGRESS and POS REF carry live values in their redraw keys.
    EXPECT_NE(page_group(PAGE_PROGRESS)->key_term, nullptr);
    EXPECT_NE(page_group(PAGE_POS_REF)->key_term, nullptr);
}

} // namespace
