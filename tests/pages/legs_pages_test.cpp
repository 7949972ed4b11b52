// The RTE LEGS pages: the route six entries a page, insertion and deletion by
// the left keys with the protection of SID and STAR waypoints, altitudes by
// the right keys.
#include "route_pages_support.h"

#include "fmc/cdu/messages.h"
#include "fmc/route/route.h"

using namespace route_pages;

namespace {

constexpr double DEGREE_TOLERANCE = 1e-9;

class LegsPages : public testing::Test {
protected:
    void SetUp() override {
        reset_gauge();
        fmc.current_page = PAGE_LEGS_FIRST;
    }
};

TEST_F(LegsPages, TwoAirportRouteOnPageOne) {
    set_route({"KSEA", "KPDX"});
    compute_leg(1);
    const double lat0 = fmc.route_lat[0], lon0 = fmc.route_lon[0];
    const double lat1 = fmc.route_lat[1], lon1 = fmc.route_lon[1];

    EXPECT_EQ(shown(1, LINE_LABEL), "                           ");
    EXPECT_EQ(shown(1, LINE_DATA), "KSEA                       ");
    EXPECT_EQ(shown(2, LINE_LABEL), expected_leg_label(lat0, lon0, lat1, lon1));
    EXPECT_EQ(shown(2, LINE_DATA), "KPDX                  10000");
    for (int line = 3; line <= LINE_PAIRS; ++line) {
        EXPECT_EQ(shown(line, LINE_LABEL), std::string(17, ' ')) << line;
        EXPECT_EQ(shown(line, LINE_DATA), std::string(27, ' ')) << line;
    }
}

TEST_F(LegsPages, LongIdentifiersAreCutAndTheLastPageShowsEntries48To53) {
    set_numbered_route(52);   // destination is entry 53
    copy_text(fmc.route_ident[48], "ABCDEFGHIJKLMNOPQRSTUVWXYZ");   // 26 characters
    copy_text(fmc.route_alt_text[48], "FL350ABCDEFGHIJKLMNOPQRSTU");
    fmc.current_page = PAGE_LEGS_LAST;

    EXPECT_EQ(shown(1, LINE_DATA), "ABCDEFGHIJKLMNOPQRSTUVWXYZF");
    EXPECT_EQ(shown(2, LINE_DATA), "W49                   10000");
    EXPECT_EQ(shown(6, LINE_DATA), "XDST                  10000");

    // A page past the destination shows blank lines.
    reset_gauge();
    set_numbered_route(3);
    fmc.current_page = PAGE_LEGS_LAST;
    EXPECT_EQ(shown(1, LINE_DATA), std::string(27, ' '));
}

TEST_F(LegsPages, InsertingAndDeletingByTheLeftKeys) {
    Databases db({"navdata.fmc"});
    set_route({"KSEA", "KPDX"});
    compute_leg(1);

    // ALPHA has one record: it goes in before the destination at once.
    type("ALPHA");
    EXPECT_EQ(press(2, KEY_LEFT), 1);
    EXPECT_EQ(route_idents(), (std::vector<std::string>{"KSEA", "ALPHA", "KPDX"}));
    EXPECT_NEAR(fmc.route_lat[1], dm('N', 47, 0), DEGREE_TOLERANCE);
    EXPECT_NEAR(fmc.route_lon[1], dm('W', 122, 0), DEGREE_TOLERANCE);
    EXPECT_STREQ(fmc.scratchpad, "");
    EXPECT_EQ(shown(2, LINE_DATA), "ALPHA                 10000");
    EXPECT_EQ(shown(2, LINE_LABEL),
              expected_leg_label(fmc.route_lat[0], fmc.route_lon[0], fmc.route_lat[1], fmc.route_lon[1]));
    EXPECT_EQ(shown(3, LINE_DATA), "KPDX                  10000");
    EXPECT_EQ(shown(3, LINE_LABEL),
              expected_leg_label(fmc.route_lat[1], fmc.route_lon[1], fmc.route_lat[2], fmc.route_lon[2]));
    // Every line pair was redrawn: the key's own line and the five the insertion flipped.
    EXPECT_EQ(toggles(), (std::vector<int>{1, 1, 1, 1, 1, 1}));

    // Nothing typed beside the destination: nothing goes, the line is redrawn.
    EXPECT_EQ(press(3, KEY_LEFT), 1);
    EXPECT_EQ(fmc.route_count, 2);
    EXPECT_EQ(toggles(), (std::vector<int>{1, 1, 0, 1, 1, 1}));

    // Nothing typed beside a waypoint deletes it and recomputes the leg.
    EXPECT_EQ(press(2, KEY_LEFT), 1);
    EXPECT_EQ(route_idents(), (std::vector<std::string>{"KSEA", "KPDX"}));
    EXPECT_EQ(shown(2, LINE_LABEL),
              expected_leg_label(fmc.route_lat[0], fmc.route_lon[0], fmc.route_lat[1], fmc.route_lon[1]));
    EXPECT_EQ(shown(3, LINE_DATA), std::string(27, ' '));

    // Beside a blank line and beside the departure no key acts.
    type("ALPHA");
    EXPECT_EQ(press(3, KEY_LEFT), 0);
    EXPECT_EQ(press(1, KEY_LEFT), 0);
    EXPECT_STREQ(fmc.scratchpad, "ALPHA");
}

TEST_F(LegsPages, TypedPositionGoesInWithoutTheDatabase) {
    Databases db({});   // no navdata.fmc at all
    set_route({"KSEA", "KPDX"});
    type("N47.27 W122.18");
    EXPECT_EQ(press(2, KEY_LEFT), 1);
    EXPECT_STREQ(fmc.route_ident[1], "N47W122");
    EXPECT_NEAR(fmc.route_lat[1], 47.0 + 27.0 / 60.0, DEGREE_TOLERANCE);
    EXPECT_NEAR(fmc.route_lon[1], -(122.0 + 18.0 / 60.0), DEGREE_TOLERANCE);
    EXPECT_STREQ(fmc.route_alt_text[1], "10000");
}

TEST_F(LegsPages, FailedLookupsLeaveTheirMessage) {
    struct Case {
        bool with_database;
        const char* typed;
        const char* message;
    };
    const Case cases[] = {
        //  database  typed             message
        {true,  "NOWHERE",       MSG_DATA_NOT_FOUND},
        {false, "ALPHA",         MSG_FILE_NOT_FOUND},
        {true,  "N47.27W122.18", MSG_INVALID_ENTRY},
        {true,  "N90.01 E000.00", MSG_INVALID_ENTRY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        reset_gauge();
        fmc.current_page = PAGE_LEGS_FIRST;
        std::initializer_list<const char*> none = {}, navdata = {"navdata.fmc"};
        Databases db(c.with_database ? navdata : none);
        set_route({"KSEA", "KPDX"});
        type(c.typed);
        // The key reports that it acted whatever the lookup found.
        EXPECT_EQ(press(2, KEY_LEFT), 1);
        EXPECT_STREQ(fmc.scratchpad, c.message);
        EXPECT_EQ(fmc.scratchpad_len, 0);
        EXPECT_EQ(route_idents(), (std::vector<std::string>{"KSEA", "KPDX"}));
    }
}

TEST_F(LegsPages, FullRouteKeepsTheTypedText) {
    Databases db({"navdata.fmc"});
    set_numbered_route(52);   // entry 53 is the destination
    fmc.current_page = PAGE_LEGS_FIRST + 1;
    type("ALPHA");
    EXPECT_EQ(press(2, KEY_LEFT), 1);
    EXPECT_EQ(fmc.route_count, 53);
    EXPECT_STREQ(fmc.route_ident[7], "W7");
    EXPECT_STREQ(fmc.scratchpad, "ALPHA");
    EXPECT_EQ(fmc.scratchpad_len, 5);
}

// KSEA, SID WPA WPB, W1, STAR WPD WPE, KPDX: which left keys act.
TEST_F(LegsPages, ProcedureWaypointsAreProtected) {
    struct Case {
        int line;            // line pair on page 1/9 (entry line - 1)
        const char* typed;
        int result;
        std::vector<std::string> route_after;
    };
    const std::vector<std::string> route = {"KSEA", "SD|WPA", "SD|WPB", "W1", "SR|WPD", "SR|WPE", "KPDX"};
    const Case cases[] = {
        //  line typed    result  route after
        {2, "ALPHA", 0, route},                                   // SID waypoint: no insertion
        {3, "",      0, route},                                   // ... nor deletion
        {4, "ALPHA", 1, {"KSEA", "SD|WPA", "SD|WPB", "ALPHA", "W1", "SR|WPD", "SR|WPE", "KPDX"}},
        {4, "",      1, {"KSEA", "SD|WPA", "SD|WPB", "SR|WPD", "SR|WPE", "KPDX"}},
        {5, "ALPHA", 1, {"KSEA", "SD|WPA", "SD|WPB", "W1", "ALPHA", "SR|WPD", "SR|WPE", "KPDX"}},
        {5, "",      0, route},                                   // the first STAR waypoint cannot go
        {6, "ALPHA", 0, route},                                   // later STAR waypoints take no key
        {6, "",      0, route},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.line << "L typed '" << c.typed << "'");
        reset_gauge();
        fmc.current_page = PAGE_LEGS_FIRST;
        Databases db({"navdata.fmc"});
        for (size_t i = 0; i < route.size(); ++i) copy_text(fmc.route_ident[i], route[i].c_str());
        fmc.route_count = static_cast<int>(route.size()) - 1;
        type(c.typed);

        EXPECT_EQ(press(c.line, KEY_LEFT), c.result);
        EXPECT_EQ(route_idents(), c.route_after);
        // A refused key keeps the typed text.
        if (c.result == 0) {
            EXPECT_STREQ(fmc.scratchpad, c.typed);
        }
    }

    // The destination behind a STAR takes no key either (line 1 of page 2/9).
    reset_gauge();
    for (size_t i = 0; i < route.size(); ++i) copy_text(fmc.route_ident[i], route[i].c_str());
    fmc.route_count = 6;
    fmc.current_page = PAGE_LEGS_FIRST + 1;
    type("ALPHA");
    EXPECT_EQ(press(1, KEY_LEFT), 0);
    EXPECT_EQ(route_idents(), route);
}

TEST_F(LegsPages, AltitudeKeys) {
    struct Case {
        const char* name;
        int line;                // line pair on page 1/9 (entry line - 1)
        bool cleared_first;      // the entry's altitude is cleared before
        const char* typed;
        int result;
        std::vector<std::string> alt_after;   // altitude texts of entries 1..3
        const char* scratchpad_after;
    };
    const Case cases[] = {
        {"over a set altitude: this and every later entry", 2, false, "12000", 1, {"12000", "12000", "12000"}, ""},
        {"on a cleared entry: that entry only", 3, true, "9000", 1, {"10000", "9000", "10000"}, ""},
        {"letters after the number stay", 2, true, "5000FT", 1, {"5000FT", "10000", "10000"}, ""},
        {"nothing typed clears", 3, false, "", 1, {"10000", "", "10000"}, ""},
        {"lowest accepted", 4, false, "1000", 1, {"10000", "10000", "1000"}, ""},
        {"highest accepted", 4, false, "65000", 1, {"10000", "10000", "65000"}, ""},
        {"below the range", 2, false, "999", 0, {"10000", "10000", "10000"}, MSG_INVALID_ENTRY},
        {"above the range", 2, false, "65001", 0, {"10000", "10000", "10000"}, MSG_INVALID_ENTRY},
        {"not a number", 2, false, "ALPHA", 0, {"10000", "10000", "10000"}, MSG_INVALID_ENTRY},
        {"nothing typed, nothing set", 3, true, "", 0, {"10000", "", "10000"}, ""},
        {"beside a blank line", 5, false, "5000", 0, {"10000", "10000", "10000"}, "5000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_gauge();
        fmc.current_page = PAGE_LEGS_FIRST;
        set_numbered_route(2);   // XDEP W1 W2 XDST
        int entry = c.line - 1;
        if (c.cleared_first) {
            clear_text(fmc.route_alt_text[entry]);
            fmc.route_alt[entry] = 0;
        }
        std::vector<int> before = toggles();
        type(c.typed);

        EXPECT_EQ(press(c.line, KEY_RIGHT), c.result);
        std::vector<std::string> alts = {fmc.route_alt_text[1], fmc.route_alt_text[2], fmc.route_alt_text[3]};
        EXPECT_EQ(alts, c.alt_after);
        EXPECT_STREQ(fmc.scratchpad, c.scratchpad_after);
        if (c.result == 1) {
            EXPECT_NE(toggles()[c.line - 1], before[c.line - 1]);
            EXPECT_EQ(fmc.route_alt[entry], atoi(c.alt_after[entry - 1].c_str()));
        } else {
            EXPECT_EQ(toggles(), before);
        }
    }
}

TEST_F(LegsPages, KeysAtTheEndsOfTheRouteTable) {
    set_numbered_route(52);
    fmc.current_page = PAGE_LEGS_LAST;
    std::vector<unsigned char> before = snapshot();
    EXPECT_EQ(press(6, KEY_LEFT), 0);   // entry 53 takes no left key
    EXPECT_TRUE(snapshot() == before);
    type("20000");
    EXPECT_EQ(press(6, KEY_RIGHT), 1);  // but its altitude
    EXPECT_STREQ(fmc.route_alt_text[53], "20000");

    fmc.current_page = PAGE_LEGS_FIRST;
    before = snapshot();
    EXPECT_EQ(press(1, KEY_LEFT), 0);   // the departure takes no key
    EXPECT_EQ(press(1, KEY_RIGHT), 0);
    EXPECT_TRUE(snapshot() == before);

    // While the route is flown no key acts, whatever stands in the scratchpad.
    fmc.route_active = 1;
    fmc.current_page = PAGE_LEGS_FIRST + 1;
    copy_text(fmc.scratchpad, "5000");
    before = snapshot();
    EXPECT_EQ(press(2, KEY_LEFT), 0);
    EXPECT_EQ(press(2, KEY_RIGHT), 0);
    EXPECT_TRUE(snapshot() == before);
}

} // namespace
