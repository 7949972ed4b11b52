// POS REF: clock, RATE, wind, distance, position, course and WPT lines, the
// live values in their redraw keys, and the WPT entry that makes a later
// route entry the active one.
#include "route_pages_support.h"

#include "fmc/cdu/messages.h"

using namespace route_pages;

namespace {

const std::string BLANK(27, ' ');

class PosRefPage : public testing::Test {
protected:
    void SetUp() override { reset_gauge(); }   // the CDU starts on POS REF
};

TEST_F(PosRefPage, Lines) {
    EXPECT_EQ(fmc.current_page, PAGE_POS_REF);
    EXPECT_EQ(shown(4, LINE_DATA), "01" + std::string(25, ' '));

    fmc.clock_hours = 9;
    fmc.clock_minutes = 5;
    fmc.clock_seconds = 3;
    fmc.rate_whole = 1;
    fmc.rate_hundredths = 0;
    fmc.wind_direction = 275.99;   // degrees, shown truncated
    fmc.wind_speed = 14.6;         // knots
    copy_text(fmc.distance_text, "123");
    copy_text(fmc.lat_hemisphere, "N");
    fmc.lat_degrees = 47;
    fmc.lat_minutes = 29;
    copy_text(fmc.lon_hemisphere, "W");
    fmc.lon_degrees = 120;
    fmc.lon_minutes = 0;
    copy_text(fmc.course_text, "165");
    fmc.route_first = 12;

    struct Case {
        int line;
        const char* label;
        std::string data;
    };
    const Case cases[] = {
        //  line  label                          data
        {1, "TIME                   RATE", "09:05:03               1.00"},
        {2, "WIND                     NM", "275 at 014              123"},
        {3, "POS                     HDG", "N47.29 W120.00          165"},
        {4, "WPT                        ", "12                         "},
        {5, BLANK.c_str(), BLANK},
        {6, BLANK.c_str(), BLANK},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shown(c.line, LINE_LABEL), c.label) << c.line;
        EXPECT_EQ(shown(c.line, LINE_DATA), c.data) << c.line;
    }

    // A wind no integer can hold shows as 0 instead of an undefined conversion.
    fmc.wind_direction = 1e300;
    fmc.wind_speed = std::nan("");
    EXPECT_EQ(shown(2, LINE_DATA), "000 at 000              123");
}

TEST_F(PosRefPage, LiveValuesEnterTheRedrawKeysOfTheDataLines) {
    const PageGroup* page = page_group(PAGE_POS_REF);
    ASSERT_NE(page->key_term, nullptr);
    sim_vars[VAR_CLOCK_HOURS].value = 9;
    sim_vars[VAR_CLOCK_MINUTES].value = 5;
    sim_vars[VAR_CLOCK_SECONDS].value = 3;
    fmc.rate_whole = 2;
    fmc.rate_hundredths = 50;
    fmc.wind_direction = 270.0;
    fmc.wind_speed = 10.0;
    fmc.lat_degrees = 47;
    fmc.lat_minutes = 27;
    fmc.lon_degrees = 122;
    fmc.lon_minutes = 18;

    EXPECT_DOUBLE_EQ(page->key_term(1, LINE_DATA), 9 + 5 + 3 + 30 * 2 + 300 * 50);
    EXPECT_DOUBLE_EQ(page->key_term(2, LINE_DATA), 400 * 270.0 + 4000 * 10.0);
    EXPECT_DOUBLE_EQ(page->key_term(3, LINE_DATA), 130 * 47 + 140 * 27 + 150 * 122 + 160 * 18);
    for (int line = 1; line <= LINE_PAIRS; ++line) EXPECT_EQ(page->key_term(line, LINE_LABEL), 0.0) << line;
    EXPECT_EQ(page->key_term(4, LINE_DATA), 0.0);

    // The next second and the next minute of latitude change the keys; the
    // distance and course texts do not (their lines follow the toggle).
    double time_key = page->key_term(1, LINE_DATA), position_key = page->key_term(3, LINE_DATA);
    double wind_key = page->key_term(2, LINE_DATA);
    sim_vars[VAR_CLOCK_SECONDS].value = 4;
    fmc.lat_minutes = 28;
    copy_text(fmc.distance_text, "99");
    copy_text(fmc.course_text, "123");
    EXPECT_NE(page->key_term(1, LINE_DATA), time_key);
    EXPECT_NE(page->key_term(3, LINE_DATA), position_key);
    EXPECT_EQ(page->key_term(2, LINE_DATA), wind_key);
}

// A route of ten entries (0..9) with entries 1 and 2 passed.
void set_route_passed_two() {
    set_route({"XDEP", "W1", "W2", "W3", "W4", "W5", "W6", "W7", "W8", "XDST"});
    fmc.passed_index = 2;
    fmc.route_first = 3;
}

TEST_F(PosRefPage, WaypointEntry) {
    struct Case {
        const char* typed;
        int result;
        int wpt_after;    // route_first
        const char* scratchpad_after;
    };
    const Case cases[] = {
        //  typed  result  WPT  scratchpad
        {"05", 1, 5, ""},
        {"09", 1, 9, ""},                  // the destination may be chosen
        {"03", 1, 3, ""},
        {"02", 0, 3, MSG_INVALID_ENTRY},   // already passed
        {"10", 0, 3, MSG_INVALID_ENTRY},   // beyond the destination
        {"5",  0, 3, MSG_INVALID_ENTRY},   // one character
        {"005", 0, 3, MSG_INVALID_ENTRY},  // three characters
        {"AB", 0, 3, MSG_INVALID_ENTRY},   // no number: 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        reset_gauge();
        set_route_passed_two();
        type(c.typed);

        EXPECT_EQ(press(4, KEY_LEFT), c.result);
        EXPECT_EQ(fmc.route_first, c.wpt_after);
        EXPECT_EQ(fmc.chosen_waypoint, c.result == 1 ? c.wpt_after : 0);
        EXPECT_STREQ(fmc.scratchpad, c.scratchpad_after);
        EXPECT_EQ(fmc.scratchpad_len, 0);
        EXPECT_EQ(toggles()[3], c.result);
        char wpt[16];
        snprintf(wpt, sizeof wpt, "%02d", c.wpt_after);
        EXPECT_EQ(shown(4, LINE_DATA), wpt + std::string(25, ' '));
        if (c.result == 1) {
            EXPECT_STREQ(fmc.progress_to, fmc.route_ident[c.wpt_after]);
            EXPECT_STREQ(fmc.progress_from, fmc.route_ident[c.wpt_after - 1]);
        }
    }
}

TEST_F(PosRefPage, EmptyEntryReturnsToTheEntryAfterTheLastPassed) {
    set_route_passed_two();
    type("07");
    ASSERT_EQ(press(4, KEY_LEFT), 1);
    fmc.clock_hours = 12;
    fmc.clock_minutes = 34;

    EXPECT_EQ(press(4, KEY_LEFT), 1);
    EXPECT_EQ(fmc.route_first, 3);
    EXPECT_EQ(fmc.chosen_waypoint, 0);
    EXPECT_STREQ(fmc.progress_to, "W3");
    EXPECT_STREQ(fmc.progress_ata, "1234z");   // a new ATA is stamped
    EXPECT_EQ(toggles()[3], 0);                // flipped twice

    // Not while the route is flown: the typed text stays.
    fmc.route_active = 1;
    copy_text(fmc.scratchpad, "05");
    std::vector<unsigned char> before = snapshot();
    EXPECT_EQ(press(4, KEY_LEFT), 0);
    EXPECT_TRUE(snapshot() == before);
}

TEST_F(PosRefPage, AfterTheDestinationHasBeenPassed) {
    // A full route too: the entry after the destination lies past the table.
    for (int count : {9, 53}) {
        SCOPED_TRACE(count);
        reset_gauge();
        set_route({"XDEP", "XDST"});
        for (int i = 1; i <= count; ++i) {
            snprintf(fmc.route_ident[i], sizeof fmc.route_ident[i], i == count ? "XDST" : "W%d", i);
            fmc.route_leg_time[i] = 5;
        }
        fmc.route_count = count;
        fmc.passed_index = count;
        fmc.route_first = count + 1;
        fmc.clock_hours = 10;
        fmc.clock_minutes = 0;

        for (const char* typed : {"09", "53", "54"}) {
            type(typed);
            EXPECT_EQ(press(4, KEY_LEFT), 0) << typed;
            EXPECT_STREQ(fmc.scratchpad, MSG_INVALID_ENTRY);
            empty_scratchpad();
        }
        EXPECT_EQ(press(4, KEY_LEFT), 1);
        EXPECT_EQ(fmc.route_first, count + 1);
        char wpt[16];
        snprintf(wpt, sizeof wpt, "%02d", count + 1);
        EXPECT_EQ(shown(4, LINE_DATA), wpt + std::string(25, ' '));
        // FROM is the destination; TO and NEXT read as empty, every ETA is now.
        EXPECT_STREQ(fmc.progress_from, "XDST");
        EXPECT_STREQ(fmc.progress_to, "");
        EXPECT_STREQ(fmc.progress_next, "");
        EXPECT_STREQ(fmc.progress_to_eta, "1000z");
        EXPECT_STREQ(fmc.progress_dest_eta, "1000z");
    }
}

} // namespace
