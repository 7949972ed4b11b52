// FLIGHT PLANS pages: the menu's lines and actions, the list pages' layout,
// which plan each key picks, what a pick does by mode, and the way back to
// ROUTE. Driven through the common key dispatch, each test in an empty
// working folder of its own (the library is opened by bare name).
#include "page_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fmc/cdu/messages.h"
#include "fmc/route/plan_library.h"
#include "fmc/route/route.h"

namespace fs = std::filesystem;
using page_test::page_line;

namespace {

// A fresh empty folder that is the current directory while the object lives.
class EmptyFolder {
public:
    EmptyFolder() : previous_(fs::current_path()) {
        std::string pattern = (fs::temp_directory_path() / "plans-pages-XXXXXX").string();
        if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
        dir_ = pattern;
        fs::current_path(dir_);
    }
    ~EmptyFolder() {
        fs::current_path(previous_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    EmptyFolder(const EmptyFolder&) = delete;
    EmptyFolder& operator=(const EmptyFolder&) = delete;

private:
    fs::path previous_;
    fs::path dir_;
};

std::string read_library() {
    std::ifstream in(PLAN_LIBRARY_FILE, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Departure and destination identifiers of test plan n (from 0), so that a
// recalled route tells which plan it came from. Names sort in plan order.
std::string departure_of(int n) { return "D" + std::to_string(100 + n); }
std::string destination_of(int n) { return "A" + std::to_string(100 + n); }
std::string name_of(int n) { return departure_of(n) + "*" + destination_of(n); }

// A library of `count` two-entry plans in name order, as the gauge writes it.
void write_library(int count) {
    std::ofstream out(PLAN_LIBRARY_FILE, std::ios::binary);
    for (int n = 0; n < count; ++n) {
        out << name_of(n) << "\t2\t***\t***\t***\t***\n";
        out << departure_of(n) << "\t47.000000\t-122.000000\t0\n";
        out << destination_of(n) << "\t45.000000\t-122.500000\t10000\n";
    }
}

std::string padded_left(const std::string& s, size_t width) {
    return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}
std::string padded_right(const std::string& s, size_t width) {
    return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

const std::string BLANKS(SCREEN_LINE_CHARS, ' ');

constexpr int SCRATCHPAD_ELEMENT = 14;   // screen line elements count from 1 (the title)

class PlansPages : public testing::Test {
protected:
    void SetUp() override { page_test::reset_gauge(); }

    EmptyFolder folder_;

    std::string line(int pair, LineKind kind) {
        page_test::PageLine l = page_line(plans_page_text, pair, kind);
        EXPECT_TRUE(l.written) << "page " << fmc.current_page << " line " << pair;
        EXPECT_FALSE(l.overrun) << "page " << fmc.current_page << " line " << pair;
        return l.text;
    }

    std::string title() {
        host::StringElement e = screen_elements[0];
        char buffer[64] = {};
        e.text = buffer;
        title_line(&e);
        return buffer;
    }

    // Opens a list from the menu with its left key (1L view, 3L recall, 4L
    // remove) and pages forward to `page`.
    void open_list(int menu_key, int page = PAGE_PLANS_LIST_FIRST) {
        fmc.current_page = PAGE_PLANS_MENU;
        ASSERT_EQ(line_select(menu_key, KEY_LEFT), 1);
        ASSERT_EQ(fmc.current_page, PAGE_PLANS_LIST_FIRST);
        while (fmc.current_page < page) ASSERT_EQ(next_key(0, 0), 1);
    }
};

TEST_F(PlansPages, MenuShowsSixItemsAndRefusesItsRightKeys) {
    const char* labels[LINE_PAIRS] = {
        "VIEW   - FILE              ", "STORE  - CURRENT to FILE   ", "RECALL - FILE to CURRENT   ",
        "REMOVE - FROM FILE         ", "REMOVE - FROM CURRENT      ", "RE-ESTABLISH - CURRENT     ",
    };
    fmc.current_page = PAGE_PLANS_MENU;
    EXPECT_EQ(title(), "       FLIGHT PLANS        ");
    for (int k = 1; k <= LINE_PAIRS; ++k) {
        EXPECT_EQ(line(k, LINE_LABEL), labels[k - 1]);
        EXPECT_EQ(line(k, LINE_DATA), "<---                       ");
    }

    page_test::set_two_airport_route();
    write_library(1);
    const std::string library = read_library();
    for (int k = 1; k <= LINE_PAIRS; ++k) {
        EXPECT_EQ(line_select(k, KEY_RIGHT), 0) << k << "R";
        EXPECT_EQ(fmc.current_page, PAGE_PLANS_MENU);
    }
    EXPECT_EQ(read_library(), library);
    EXPECT_STREQ(fmc.departure_airport, "XDEP");
}

// Thirteen plans: 0-5 left and 6-11 right on 1/5, plan 12 alone on line 1
// left of 2/5. A 26-character name is cut at the line's end.
TEST_F(PlansPages, ListPagesLayTwelvePlansToAPage) {
    write_library(13);
    open_list(1);
    // The longest name a plan can carry, standing in the right column.
    copy_text(fmc.plan_names[7], "XXXXXXXXXXXXX*YYYYYYYYYYYY");
    std::vector<std::string> names;
    for (int n = 0; n < 13; ++n) names.push_back(fmc.plan_names[n]);
    for (int n = 0; n < 13; ++n)
        if (n != 7) {
            EXPECT_EQ(names[n], name_of(n));
        }

    for (int k = 1; k <= LINE_PAIRS; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(line(k, LINE_LABEL), BLANKS);
        std::string expected = padded_left(names[k - 1], 14) + padded_right(names[k + 5], 13);
        EXPECT_EQ(line(k, LINE_DATA), expected.substr(0, SCREEN_LINE_CHARS));
    }
    EXPECT_EQ(line(2, LINE_DATA), padded_left(names[1], 14) + "XXXXXXXXXXXXX");

    ASSERT_EQ(next_key(0, 0), 1);
    EXPECT_EQ(line(1, LINE_DATA), padded_left(names[12], SCREEN_LINE_CHARS));
    for (int k = 2; k <= LINE_PAIRS; ++k) EXPECT_EQ(line(k, LINE_DATA), BLANKS);
    EXPECT_EQ(line(1, LINE_LABEL), BLANKS);
}

// Sixty plans fill the five pages exactly; a 61st cannot be reached, and the
// scratchpad line says so instead of the usual prompt.
TEST_F(PlansPages, ListOfMoreThanSixtyPlansEndsOnTheLastKeyOfPageFive) {
    write_library(MAX_PLANS + 1);
    open_list(1, PAGE_PLANS_LIST_LAST);
    EXPECT_EQ(fmc.plans_overflow, 1);
    EXPECT_EQ(line(6, LINE_DATA), padded_left(name_of(53), 14) + padded_right(name_of(59), 13));

    host::StringElement e = screen_elements[SCRATCHPAD_ELEMENT - 1];
    char buffer[64] = {};
    e.text = buffer;
    scratchpad_line(&e);
    EXPECT_STREQ(buffer, MSG_PLANS_OVERFLOW_PROMPT);

    EXPECT_EQ(line_select(6, KEY_RIGHT), 1);   // VIEW: nothing happens
    EXPECT_EQ(fmc.current_page, PAGE_PLANS_LIST_LAST);
}

TEST_F(PlansPages, MenuKeysOpenTheListInTheirModeWithItsTitle) {
    write_library(2);
    struct Case {
        int menu_key;
        int page;
        int mode;
        const char* title;
    } cases[] = {
        {1, 11, PLANS_VIEW,   "FLIGHT PLANS -  VIEW  - 1/5"},
        {3, 11, PLANS_RECALL, "FLIGHT PLANS - RECALL - 1/5"},
        {4, 11, PLANS_REMOVE, "FLIGHT PLANS - REMOVE - 1/5"},
        {1, 15, PLANS_VIEW,   "FLIGHT PLANS -  VIEW  - 5/5"},
        {4, 13, PLANS_REMOVE, "FLIGHT PLANS - REMOVE - 3/5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        open_list(c.menu_key, c.page);
        EXPECT_EQ(fmc.plans_mode, c.mode);
        EXPECT_EQ(title(), c.title);
        EXPECT_EQ(next_key(0, 0), c.page < PAGE_PLANS_LIST_LAST ? 1 : 0);
    }
}

// Each key on each list page recalls the plan of index (page - 11) x 12 +
// line - 1, + 6 on the right; the route then holds that plan's airports and
// the ROUTE page is shown.
TEST_F(PlansPages, RecallPicksThePlanBesideTheKey) {
    write_library(MAX_PLANS);
    struct Case {
        int page, line;
        KeySide side;
        int plan;
    } cases[] = {
        {11, 1, KEY_LEFT, 0},   {11, 6, KEY_LEFT, 5},   {11, 1, KEY_RIGHT, 6},
        {11, 2, KEY_RIGHT, 7},  {11, 6, KEY_RIGHT, 11}, {12, 1, KEY_LEFT, 12},
        {13, 4, KEY_RIGHT, 33}, {15, 6, KEY_RIGHT, 59},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plan);
        open_list(3, c.page);
        EXPECT_EQ(line_select(c.line, c.side), 1);
        EXPECT_EQ(fmc.current_page, PAGE_ROUTE);
        EXPECT_EQ(fmc.route_count, 1);
        EXPECT_EQ(departure_of(c.plan), fmc.departure_airport);
        EXPECT_EQ(destination_of(c.plan), fmc.destination_airport);
    }
}

TEST_F(PlansPages, RecallOfAnEmptyLineLeavesTheRouteEmptied) {
    write_library(13);
    page_test::set_two_airport_route();
    open_list(3, 12);
    EXPECT_EQ(line_select(2, KEY_LEFT), 1);
    EXPECT_EQ(fmc.current_page, PAGE_ROUTE);
    EXPECT_STREQ(fmc.departure_airport, "");
    EXPECT_STREQ(fmc.destination_airport, "");
    EXPECT_STREQ(fmc.route_ident[0], "");
    EXPECT_EQ(fmc.route_count, 1);
}

TEST_F(PlansPages, ViewPicksChangeNothing) {
    write_library(13);
    page_test::set_two_airport_route();
    const std::string library = read_library();
    open_list(1);
    for (int k = 1; k <= LINE_PAIRS; ++k)
        for (KeySide side : {KEY_LEFT, KEY_RIGHT}) {
            EXPECT_EQ(line_select(k, side), 1);
            EXPECT_EQ(fmc.current_page, PAGE_PLANS_LIST_FIRST);
        }
    EXPECT_EQ(read_library(), library);
    EXPECT_STREQ(fmc.departure_airport, "XDEP");
    EXPECT_EQ(fmc.route_count, 1);
}

// A removal lists the library again from 1/5, whichever page it was made on,
// and marks every line pair changed.
TEST_F(PlansPages, RemoveListsAgainFromTheFirstPage) {
    write_library(30);
    open_list(4, 13);
    int toggles[LINE_PAIRS];
    for (int j = 0; j < LINE_PAIRS; ++j) toggles[j] = fmc.line_redraw_toggle[j];

    EXPECT_EQ(line_select(1, KEY_LEFT), 1);   // plan 24, first on 3/5
    EXPECT_EQ(fmc.current_page, PAGE_PLANS_LIST_FIRST);
    EXPECT_EQ(fmc.plans_mode, PLANS_REMOVE);
    EXPECT_EQ(title(), "FLIGHT PLANS - REMOVE - 1/5");
    for (int j = 0; j < LINE_PAIRS; ++j) EXPECT_NE(fmc.line_redraw_toggle[j], toggles[j]) << j;
    EXPECT_EQ(read_library().find(name_of(24)), std::string::npos);
    EXPECT_EQ(fmc.plan_names[23], name_of(23));
    EXPECT_EQ(fmc.plan_names[24], name_of(25));
    EXPECT_EQ(fmc.plan_names[28], name_of(29));
    EXPECT_STREQ(fmc.plan_names[29], "");
}

TEST_F(PlansPages, RemoveOfAnEmptyLineKeepsEveryPlan) {
    write_library(13);
    open_list(4, 12);
    EXPECT_EQ(line_select(3, KEY_RIGHT), 1);
    EXPECT_EQ(fmc.current_page, PAGE_PLANS_LIST_FIRST);
    for (int n = 0; n < 13; ++n) EXPECT_EQ(fmc.plan_names[n], name_of(n));
    EXPECT_STREQ(fmc.plan_names[13], "");
}

// Without a library, the listing keys end on ROUTE with the message; the key
// still reports that it acted.
TEST_F(PlansPages, ListingWithoutALibraryReturnsToRoute) {
    for (int menu_key : {1, 3, 4}) {
        SCOPED_TRACE(menu_key);
        fmc.current_page = PAGE_PLANS_MENU;
        fmc.plans_mode = 0;
        EXPECT_EQ(line_select(menu_key, KEY_LEFT), 1);
        EXPECT_EQ(fmc.current_page, PAGE_ROUTE);
        EXPECT_STREQ(fmc.scratchpad, MSG_FILE_NOT_FOUND);
        EXPECT_EQ(fmc.plans_mode, 0);
    }
    EXPECT_FALSE(fs::exists(PLAN_LIBRARY_FILE));
}

TEST_F(PlansPages, StoreWritesTheRouteAndShowsRoute) {
    page_test::set_two_airport_route();
    fmc.current_page = PAGE_PLANS_MENU;
    EXPECT_EQ(line_select(2, KEY_LEFT), 1);
    EXPECT_EQ(fmc.current_page, PAGE_ROUTE);
    EXPECT_STREQ(fmc.scratchpad, "");
    EXPECT_EQ(read_library(),
              "XDEP*XDST\t2\t***\t***\t***\t***\n"
              "XDEP\t47.450000\t-122.300000\t0\n"
              "XDST\t45.583333\t-122.600000\t10000\n");
    EXPECT_FALSE(fs::exists(PLAN_TEMP_FILE));
    EXPECT_STREQ(fmc.departure_airport, "XDEP");

    // A route without its airports would not read back: refused.
    const std::string library = read_library();
    fmc_reset_state();
    fmc.current_page = PAGE_PLANS_MENU;
    EXPECT_EQ(line_select(2, KEY_LEFT), 1);
    EXPECT_EQ(fmc.current_page, PAGE_ROUTE);
    EXPECT_STREQ(fmc.scratchpad, MSG_INCOMPLETE_PLAN);
    EXPECT_EQ(read_library(), library);
}

TEST_F(PlansPages, RemoveFromCurrentAndReestablishActOnTheRoute) {
    // Entries 0..4, flown up to entry 3.
    page_test::set_two_airport_route();
    const char* idents[] = {"XDEP", "WPA", "WPB", "WPC", "XDST"};
    for (int i = 0; i < 5; ++i) {
        copy_text(fmc.route_ident[i], idents[i]);
        copy_text(fmc.route_alt_text[i], i == 0 ? "" : "10000");
    }
    fmc.route_count = 4;
    fmc.route_first = 3;
    write_library(1);
    const std::string library = read_library();

    fmc.current_page = PAGE_PLANS_MENU;
    EXPECT_EQ(line_select(6, KEY_LEFT), 1);
    EXPECT_EQ(fmc.current_page, PAGE_ROUTE);
    EXPECT_EQ(fmc.route_count, 3);
    EXPECT_EQ(fmc.route_first, 2);
    EXPECT_STREQ(fmc.route_ident[1], "WPB");
    EXPECT_STREQ(fmc.route_ident[2], "WPC");

    fmc.current_page = PAGE_PLANS_MENU;
    EXPECT_EQ(line_select(5, KEY_LEFT), 1);
    EXPECT_EQ(fmc.current_page, PAGE_ROUTE);
    EXPECT_EQ(fmc.route_count, 1);
    EXPECT_STREQ(fmc.route_ident[1], "");
    EXPECT_STREQ(fmc.departure_airport, "");
    EXPECT_EQ(read_library(), library);
}

// Characters typed on ROUTE before the menu was opened are hidden behind the
// prompt there; coming back through an action that empties the scratchpad,
// the next key must show from the first position, not behind the old count.
TEST_F(PlansPages, TypingAfterReturningStartsAFreshEntry) {
    struct Case {
        const char* what;
        int menu_key;
    } cases[] = {{"clear the route", 5}, {"re-establish", 6}, {"store", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        page_test::reset_gauge();
        page_test::set_two_airport_route();
        fmc.current_page = PAGE_ROUTE;
        for (char ch : std::string("KSEA")) ASSERT_EQ(type_character(ch), 1);
        fmc.current_page = PAGE_PLANS_MENU;
        show_message(MSG_PLANS_PROMPT);   // what the scratchpad line leaves there
        EXPECT_EQ(line_select(c.menu_key, KEY_LEFT), 1);
        ASSERT_EQ(fmc.current_page, PAGE_ROUTE);
        EXPECT_EQ(type_character('K'), 1);
        EXPECT_STREQ(fmc.scratchpad, "K");
    }
}

} // namespace
