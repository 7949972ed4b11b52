// The ROUTE page: its lines, the airport keys with everything they carry
// along (route ends, legs, procedure waypoints), the runway and procedure
// keys, FLIGHT PLANS and the keys that do nothing.
#include "route_pages_support.h"

#include "fmc/cdu/messages.h"
#include "fmc/route/route.h"

using namespace route_pages;

namespace {

// Airports of route_fixtures/airdata.fmc (degrees).
const double KSEA_LAT = dm('N', 47, 26.9), KSEA_LON = dm('W', 122, 18.5);
const double KPDX_LAT = dm('N', 45, 35.3), KPDX_LON = dm('W', 122, 35.8);

constexpr double DEGREE_TOLERANCE = 1e-9;
constexpr double NM_TOLERANCE = 1e-6;

class RoutePage : public testing::Test {
protected:
    void SetUp() override {
        reset_gauge();
        fmc.current_page = PAGE_ROUTE;
    }
};

void set_runway(ChosenRunway& r, const char* ident, const char* length, const char* frequency) {
    copy_text(r.ident, ident);
    copy_text(r.length, length);
    copy_text(r.frequency, frequency);
}

// KSEA, a SID of three waypoints, ALPHA, a STAR of two, KPDX; both labels and
// runways set.
void set_route_with_procedures() {
    set_route({"KSEA", "SD|WPA", "SD|WPB", "SD|WPX", "ALPHA", "SR|WPD", "SR|WPE", "KPDX"});
    copy_text(fmc.sid_label, "SUMMA.ONE");
    copy_text(fmc.star_label, "GLIDE.TWO");
    set_runway(fmc.departure_runway, "16L", "11901", "119.90");
    set_runway(fmc.destination_runway, "10R", "11000", "118.70");
    for (int i = 1; i <= fmc.route_count; ++i) compute_leg(i);
}

TEST_F(RoutePage, LinesShowTheFrameCutAt27Characters) {
    copy_text(fmc.departure_airport, "KSEA");
    copy_text(fmc.destination_airport, "KPDX");
    set_runway(fmc.departure_runway, "16L", "11901", "119.90");
    set_runway(fmc.destination_runway, "10R", "11000", "118.70");
    copy_text(fmc.sid_label, "ABCDEFGHIJ.KLM");   // 14 characters: the line would be 28
    copy_text(fmc.star_label, "GLIDE.TWO");

    struct Case {
        int line;
        const char* label;
        const char* data;
    };
    const Case cases[] = {
        //  line  label                          data
        {1, "DEPT                   DEST", "KSEA                   KPDX"},
        {2, "RUNWAY               RUNWAY", "16L                     10R"},
        {3, "LENGTH               LENGTH", "11901                 11000"},
        {4, "SID                    STAR", "ABCDEFGHIJ.KLM     GLIDE.TW"},
        {5, "FREQUENCY         FREQUENCY", "119.90               118.70"},
        {6, "FLIGHT PLANS               ", "<---                       "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shown(c.line, LINE_LABEL), c.label) << "line " << c.line;
        EXPECT_EQ(shown(c.line, LINE_DATA), c.data) << "line " << c.line;
    }
}

TEST_F(RoutePage, EnteringBothAirportsMakesTheRouteEndsAndTheirLeg) {
    Databases db({"airdata.fmc"});

    type("KSEA");
    EXPECT_EQ(press(1, KEY_LEFT), 1);
    EXPECT_STREQ(fmc.departure_airport, "KSEA");
    EXPECT_STREQ(fmc.route_ident[0], "KSEA");
    EXPECT_NEAR(fmc.route_lat[0], KSEA_LAT, DEGREE_TOLERANCE);
    EXPECT_NEAR(fmc.route_lon[0], KSEA_LON, DEGREE_TOLERANCE);
    EXPECT_EQ(fmc.route_alt[0], 0);
    EXPECT_STREQ(fmc.route_alt_text[0], "");    // the departure's text is not touched
    EXPECT_EQ(fmc.departure_runway_last, 1);    // its runway list is loaded
    EXPECT_STREQ(fmc.route_dist_text[1], "");   // no destination yet: no leg
    EXPECT_STREQ(fmc.progress_from, "");        // nor any progress
    EXPECT_STREQ(fmc.scratchpad, "");
    EXPECT_EQ(fmc.scratchpad_len, 0);
    EXPECT_EQ(toggles(), (std::vector<int>{1, 0, 0, 0, 0, 0}));

    type("KPDX");
    EXPECT_EQ(press(1, KEY_RIGHT), 1);
    EXPECT_STREQ(fmc.destination_airport, "KPDX");
    EXPECT_EQ(fmc.route_count, 1);
    EXPECT_STREQ(fmc.route_ident[1], "KPDX");
    EXPECT_STREQ(fmc.route_alt_text[1], "10000");
    EXPECT_EQ(fmc.route_alt[1], 10000);
    EXPECT_NEAR(fmc.route_dist[1], great_circle_nm(KSEA_LAT, KSEA_LON, KPDX_LAT, KPDX_LON), NM_TOLERANCE);
    EXPECT_STREQ(fmc.progress_from, "KSEA");
    EXPECT_STREQ(fmc.progress_to, "KPDX");
    EXPECT_EQ(toggles(), (std::vector<int>{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(shown(1, LINE_DATA), "KSEA                   KPDX");

    fmc.current_page = PAGE_LEGS_FIRST;
    EXPECT_EQ(shown(2, LINE_LABEL), expected_leg_label(KSEA_LAT, KSEA_LON, KPDX_LAT, KPDX_LON));
}

TEST_F(RoutePage, EnteringOverAnAirportReplacesItInPlace) {
    Databases db({"airdata.fmc"});
    set_route_with_procedures();
    std::vector<std::string> waypoints = route_idents();

    type("KPDX");   // KPDX as the departure as well
    EXPECT_EQ(press(1, KEY_LEFT), 1);
    EXPECT_STREQ(fmc.departure_airport, "KPDX");
    EXPECT_STREQ(fmc.route_ident[0], "KPDX");
    waypoints[0] = "KPDX";
    EXPECT_EQ(route_idents(), waypoints);
    EXPECT_STREQ(fmc.departure_runway.ident, "16L");
    EXPECT_STREQ(fmc.sid_label, "SUMMA.ONE");
    EXPECT_STREQ(fmc.star_label, "GLIDE.TWO");
    // The first leg now starts at the new departure.
    EXPECT_NEAR(fmc.route_dist[1],
                great_circle_nm(KPDX_LAT, KPDX_LON, fmc.route_lat[1], fmc.route_lon[1]), NM_TOLERANCE);
}

TEST_F(RoutePage, RefusedAirportEntries) {
    struct Case {
        KeySide key;
        bool with_database;
        const char* typed;
        const char* message;
    };
    const Case cases[] = {
        //  key       database  typed     message
        {KEY_LEFT,  true,  "KSEAX", MSG_INVALID_ENTRY},
        {KEY_RIGHT, true,  "KPDXX", MSG_INVALID_ENTRY},
        {KEY_LEFT,  true,  "",      MSG_DATA_NOT_FOUND},   // nothing typed, no departure yet
        {KEY_RIGHT, true,  "ZZZZ",  MSG_DATA_NOT_FOUND},
        {KEY_LEFT,  true,  "ksea",  MSG_DATA_NOT_FOUND},
        {KEY_LEFT,  false, "KSEA",  MSG_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        reset_gauge();
        fmc.current_page = PAGE_ROUTE;
        std::initializer_list<const char*> none = {}, airdata = {"airdata.fmc"};
        Databases db(c.with_database ? airdata : none);
        type(c.typed);

        EXPECT_EQ(press(1, c.key), 0);
        EXPECT_STREQ(fmc.scratchpad, c.message);
        EXPECT_EQ(fmc.scratchpad_len, 0);
        EXPECT_STREQ(fmc.departure_airport, "");
        EXPECT_STREQ(fmc.destination_airport, "");
        EXPECT_STREQ(fmc.route_ident[0], "");
        EXPECT_STREQ(fmc.route_ident[1], "");
        EXPECT_EQ(toggles(), (std::vector<int>{0, 0, 0, 0, 0, 0}));
    }
}

TEST_F(RoutePage, ClearingAnAirportRemovesBothProceduresAndEmptiesItsEntry) {
    struct Case {
        KeySide key;
        std::vector<std::string> route_after;
    };
    const Case cases[] = {
        {KEY_LEFT, {"", "ALPHA", "KPDX"}},
        {KEY_RIGHT, {"KSEA", "ALPHA", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key == KEY_LEFT ? "departure" : "destination");
        reset_gauge();
        fmc.current_page = PAGE_ROUTE;
        set_route_with_procedures();
        const double alpha_lat = fmc.route_lat[4], alpha_lon = fmc.route_lon[4];
        const double ksea_lat = fmc.route_lat[0], ksea_lon = fmc.route_lon[0];

        EXPECT_EQ(press(1, c.key), 1);
        EXPECT_EQ(fmc.route_count, 2);   // five procedure waypoints fewer
        EXPECT_EQ(route_idents(), c.route_after);
        EXPECT_STREQ(fmc.sid_label, "");
        EXPECT_STREQ(fmc.star_label, "");
        // Lines 1 to 5 each changed once.
        EXPECT_EQ(toggles(), (std::vector<int>{1, 1, 1, 1, 1, 0}));

        ChosenRunway& cleared = c.key == KEY_LEFT ? fmc.departure_runway : fmc.destination_runway;
        ChosenRunway& kept = c.key == KEY_LEFT ? fmc.destination_runway : fmc.departure_runway;
        EXPECT_STREQ(cleared.ident, "");
        EXPECT_STREQ(cleared.length, "");
        EXPECT_STREQ(cleared.frequency, "");
        EXPECT_STRNE(kept.ident, "");

        int emptied = c.key == KEY_LEFT ? 0 : 2;
        EXPECT_STREQ(fmc.route_alt_text[emptied], "");
        EXPECT_STREQ(fmc.route_dist_text[emptied], "");
        EXPECT_EQ(fmc.route_lat[emptied], 0.0);
        EXPECT_EQ(fmc.route_lon[emptied], 0.0);
        EXPECT_EQ(fmc.route_alt[emptied], 0);
        EXPECT_EQ(fmc.route_leg_time[emptied], 0);
        if (c.key == KEY_LEFT) {
            // The first leg started at the departure: its numbers go, its
            // texts (the leg from KSEA to ALPHA) stay until it is computed again.
            EXPECT_EQ(fmc.route_course[1], 0.0);
            EXPECT_EQ(fmc.route_dist[1], 0.0);
            fmc.current_page = PAGE_LEGS_FIRST;
            EXPECT_EQ(shown(2, LINE_LABEL), expected_leg_label(ksea_lat, ksea_lon, alpha_lat, alpha_lon));
        } else {
            EXPECT_EQ(fmc.route_dist[2], 0.0);
            EXPECT_STREQ(fmc.progress_to, "ALPHA");   // progress recomputed
        }
    }
}

// An airport whose identifier carries a procedure prefix must not keep the
// procedure removal going: the removal stops when nothing more can go.
TEST_F(RoutePage, ClearingStopsAtAnAirportThatLooksLikeAProcedurePoint) {
    set_route({"KSEA", "SD|X"});
    EXPECT_EQ(press(1, KEY_LEFT), 1);
    EXPECT_EQ(fmc.route_count, 1);
    EXPECT_STREQ(fmc.route_ident[1], "SD|X");

    reset_gauge();
    fmc.current_page = PAGE_ROUTE;
    set_route({"SR|A", "KPDX"});
    EXPECT_EQ(press(1, KEY_RIGHT), 1);
    EXPECT_EQ(fmc.route_count, 1);
    EXPECT_STREQ(fmc.route_ident[0], "SR|A");
    EXPECT_STREQ(fmc.route_ident[1], "");
}

TEST_F(RoutePage, RunwayKeys) {
    struct Case {
        KeySide key;
        bool runway_set;
        const char* typed;
        bool airport_set;
        int page_after;
        bool runway_cleared;
        const char* scratchpad_after;
        std::vector<int> toggles_after;
    };
    const Case cases[] = {
        //  key       runway typed  airport page cleared scratchpad toggles
        {KEY_LEFT,  true,  "",   true,  1, true,  "",   {0, 1, 1, 0, 1, 0}},
        {KEY_RIGHT, true,  "",   true,  1, true,  "",   {0, 1, 1, 0, 1, 0}},
        {KEY_LEFT,  false, "XX", true,  2, false, "",   {0, 0, 0, 0, 0, 0}},
        {KEY_RIGHT, false, "",   true,  2, false, "",   {0, 0, 0, 0, 0, 0}},
        {KEY_LEFT,  false, "XX", false, 1, false, "",   {0, 1, 0, 0, 0, 0}},
        {KEY_RIGHT, true,  "XX", true,  1, false, "XX", {0, 1, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.key == KEY_LEFT ? "2L" : "2R") << " runway " << c.runway_set
                                        << " typed '" << c.typed << "' airport " << c.airport_set);
        reset_gauge();
        fmc.current_page = PAGE_ROUTE;
        if (c.airport_set) set_route({"KSEA", "KPDX"});
        ChosenRunway& runway = c.key == KEY_LEFT ? fmc.departure_runway : fmc.destination_runway;
        if (c.runway_set) set_runway(runway, "16L", "11901", "119.90");
        type(c.typed);

        EXPECT_EQ(press(2, c.key), 1);
        EXPECT_EQ(fmc.current_page, c.page_after);
        if (c.page_after == PAGE_RUNWAYS_FIRST) {
            EXPECT_EQ(fmc.runway_side, c.key == KEY_LEFT ? 0 : 1);
        }
        EXPECT_STREQ(runway.ident, c.runway_cleared || !c.runway_set ? "" : "16L");
        EXPECT_STREQ(runway.length, c.runway_cleared || !c.runway_set ? "" : "11901");
        EXPECT_STREQ(runway.frequency, c.runway_cleared || !c.runway_set ? "" : "119.90");
        EXPECT_STREQ(fmc.scratchpad, c.scratchpad_after);
        EXPECT_EQ(toggles(), c.toggles_after);
    }
}

TEST_F(RoutePage, ProcedureKeys) {
    struct Case {
        const char* name;
        KeySide key;
        std::vector<std::string> route;   // empty identifiers: that airport is missing
        bool sid_set, star_set;
        const char* typed;
        int result;
        int page_after;
        const char* scratchpad_after;
        std::vector<std::string> route_after;
    };
    const std::vector<std::string> full = {"KSEA", "SD|WPA", "SD|WPB", "ALPHA", "SR|WPD", "KPDX"};
    const Case cases[] = {
        {"load without destination", KEY_LEFT, {"KSEA", ""}, false, false, "", 0, 1, MSG_INVALID_ENTRY, {"KSEA", ""}},
        {"remove without departure", KEY_RIGHT, {"", "ALPHA", "SR|WPD", "KPDX"}, false, true, "", 0, 1,
         MSG_INVALID_ENTRY, {"", "ALPHA", "SR|WPD", "KPDX"}},
        {"load SIDs", KEY_LEFT, {"KSEA", "KPDX"}, false, false, "", 1, PAGE_PROCEDURES_FIRST, "", {"KSEA", "KPDX"}},
        {"no STAR file", KEY_RIGHT, {"KSEA", "KPDX"}, false, false, "", 0, 1, MSG_NO_STARS, {"KSEA", "KPDX"}},
        {"remove SID, text stays", KEY_LEFT, full, true, true, "AB", 1, 1, "AB",
         {"KSEA", "ALPHA", "SR|WPD", "KPDX"}},
        {"remove STAR", KEY_RIGHT, full, true, true, "", 1, 1, "", {"KSEA", "SD|WPA", "SD|WPB", "ALPHA", "KPDX"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_gauge();
        fmc.current_page = PAGE_ROUTE;
        Databases db({"siddata.fmc", "navdata.fmc"});
        for (size_t i = 0; i < c.route.size(); ++i) copy_text(fmc.route_ident[i], c.route[i].c_str());
        fmc.route_count = static_cast<int>(c.route.size()) - 1;
        copy_text(fmc.departure_airport, fmc.route_ident[0]);
        copy_text(fmc.destination_airport, fmc.route_ident[fmc.route_count]);
        if (c.sid_set) copy_text(fmc.sid_label, "SUMMA.ONE");
        if (c.star_set) copy_text(fmc.star_label, "GLIDE.TWO");
        type(c.typed);

        EXPECT_EQ(press(4, c.key), c.result);
        EXPECT_EQ(fmc.current_page, c.page_after);
        EXPECT_STREQ(fmc.scratchpad, c.scratchpad_after);
        EXPECT_EQ(route_idents(), c.route_after);
        bool removed = c.result == 1 && c.page_after == PAGE_ROUTE;
        EXPECT_EQ(toggles(), (std::vector<int>{0, 0, 0, removed ? 1 : 0, 0, 0}));
        if (removed) {
            EXPECT_STREQ(c.key == KEY_LEFT ? fmc.sid_label : fmc.star_label, "");
            EXPECT_STRNE(c.key == KEY_LEFT ? fmc.star_label : fmc.sid_label, "");
        }
        if (c.page_after == PAGE_PROCEDURES_FIRST) {
            EXPECT_EQ(fmc.procedure_side, 1);
            EXPECT_STREQ(fmc.procedures[0].field[1], "SUMMA");
        }
    }
}

TEST_F(RoutePage, FlightPlansKeyAndKeysThatDoNothing) {
    set_route({"KSEA", "KPDX"});
    type("AB");

    struct Dead {
        int line;
        KeySide side;
    };
    const Dead dead[] = {{3, KEY_LEFT}, {3, KEY_RIGHT}, {5, KEY_LEFT}, {5, KEY_RIGHT}, {6, KEY_RIGHT}};
    std::vector<unsigned char> before = snapshot();
    for (const Dead& d : dead) {
        EXPECT_EQ(press(d.line, d.side), 0) << d.line;
        EXPECT_TRUE(snapshot() == before) << "key " << d.line << " changed the state";
    }

    // While the route is flown every key is refused, FLIGHT PLANS included.
    fmc.route_active = 1;
    before = snapshot();
    for (int line = 1; line <= LINE_PAIRS; ++line)
        for (KeySide side : {KEY_LEFT, KEY_RIGHT}) EXPECT_EQ(press(line, side), 0) << line;
    EXPECT_TRUE(snapshot() == before);

    fmc.route_active = 0;
    EXPECT_EQ(press(6, KEY_LEFT), 1);
    EXPECT_EQ(fmc.current_page, PAGE_PLANS_MENU);
    EXPECT_EQ(toggles(), (std::vector<int>{0, 0, 0, 0, 0, 1}));
}

} // namespace
