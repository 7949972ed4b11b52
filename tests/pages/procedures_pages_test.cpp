// SIDs/STARs 1/8..8/8: the two mirrored layouts, the pick with its route label,
// the limit that keeps a procedure from overrunning the route, and the
// insertion of its waypoints through the nearest-match lookup.
//
// Expected positions come from fixtures/navdata.fmc read by hand (degrees and
// minutes), expected leg lengths from the haversine formula.
#include "page_fixture.h"

#include "fmc/cdu/messages.h"
#include "fmc/navdata/navdata.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <stdlib.h>
#include <vector>

using namespace page_test;

namespace {

constexpr double DEGREE_TOLERANCE = 1e-9;
constexpr double NM_TOLERANCE = 1e-6;
constexpr double PI = 3.141592653589793;

double haversine_nm(double lat1, double lon1, double lat2, double lon2) {
    auto rad = [](double d) { return d * PI / 180.0; };
    double a = pow(sin(rad(lat2 - lat1) / 2), 2) + cos(rad(lat1)) * cos(rad(lat2)) * pow(sin(rad(lon2 - lon1) / 2), 2);
    return 2 * asin(sqrt(a)) * 180.0 / PI * 60.0;
}

const std::string BLANK_27(27, ' ');

void set_procedure(int slot, const char* name, const char* qualifier, std::initializer_list<const char*> waypoints) {
    ProcedureRecord& p = fmc.procedures[slot];
    for (auto& field : p.field) clear_text(field);
    copy_text(p.field[PROC_AIRPORT], "XDEP");
    copy_text(p.field[PROC_NAME], name);
    copy_text(p.field[PROC_QUALIFIER], qualifier);
    int i = 0;
    for (const char* w : waypoints) copy_text(p.field[PROC_FIRST_WAYPOINT + i++], w);
    fmc.procedure_waypoint_count[slot] = i;
}

// Shows page 1/8 of a table of one procedure in slot 0.
void offer(int side, const char* name, const char* qualifier, std::initializer_list<const char*> waypoints) {
    set_procedure(0, name, qualifier, waypoints);
    fmc.procedure_side = side;
    fmc.current_page = PAGE_PROCEDURES_FIRST;
}

int pick_first(int side) { return line_select(1, side == PROCEDURE_SID ? KEY_LEFT : KEY_RIGHT); }

class ProceduresPages : public testing::Test {
protected:
    void SetUp() override {
        reset_gauge();
        set_two_airport_route();
    }
};

TEST_F(ProceduresPages, SidsFromTheLeftStarsMirroredToTheRight) {
    set_procedure(0, "HAROB6", "ALPSE", {"WPA"});
    set_procedure(1, "SUMMA1", "SEA", {"WPB"});
    set_procedure(2, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", {"WPX"});
    set_procedure(6, "GLASR2", "VECTOR", {"WPA"});
    const struct {
        int side, page, line;
        std::string label, data;
    } cases[] = {
        //  side            page line  label line                              data line
        {PROCEDURE_SID,  31, 1, "HAROB6                     ", "<- ALPSE                   "},
        {PROCEDURE_SID,  31, 2, "SUMMA1                     ", "<- SEA                     "},
        {PROCEDURE_SID,  31, 3, "ABCDEFGHIJKLMNOPQRSTUVWXYZ ", "<- ABCDEFGHIJKLMNOPQRSTUVWX"},
        {PROCEDURE_SID,  31, 4, BLANK_27,                      "<-                         "},
        {PROCEDURE_SID,  32, 1, "GLASR2                     ", "<- VECTOR                  "},
        {PROCEDURE_STAR, 31, 1, "                     HAROB6", "                   ALPSE ->"},
        {PROCEDURE_STAR, 31, 3, " ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCDEFGHIJKLMNOPQRSTUVWXYZ "},
        {PROCEDURE_STAR, 31, 6, BLANK_27,                      "                         ->"},
        {PROCEDURE_STAR, 32, 1, "                     GLASR2", "                  VECTOR ->"},
        {PROCEDURE_STAR, 38, 6, BLANK_27,                      "                         ->"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "side " << c.side << " page " << c.page << " line " << c.line);
        fmc.procedure_side = c.side;
        fmc.current_page = c.page;
        PageLine label = page_line(procedures_page_text, c.line, LINE_LABEL);
        PageLine data = page_line(procedures_page_text, c.line, LINE_DATA);
        EXPECT_EQ(label.text, c.label);
        EXPECT_EQ(data.text, c.data);
        EXPECT_FALSE(label.overrun || data.overrun);
    }
}

// The label keeps the qualifier whole and shortens the name so that both
// take 13 characters around the point.
TEST_F(ProceduresPages, RouteLabelShortensTheNameForTheQualifier) {
    const struct {
        int side;
        const char* name;
        const char* qualifier;
        const char* label;
    } cases[] = {
        //  side            name                          qualifier                     label
        {PROCEDURE_SID,  "HAROB6",                     "ALPSE",                      "HAROB6.ALPSE"},
        {PROCEDURE_SID,  "ABCDEFGHIJKL",               "XYZ",                        "ABCDEFGHIJ.XYZ"},
        {PROCEDURE_STAR, "ABCDEFGHIJKLMN",             "",                           "ABCDEFGHIJKLM."},
        {PROCEDURE_STAR, "ABCDEFGHIJ",                 "QRS",                        "ABCDEFGHIJ.QRS"},
        {PROCEDURE_SID,  "NAME",                       "QUALIFIERLON",               "N.QUALIFIERLON"},
        {PROCEDURE_SID,  "NAME",                       "QUALIFIERLONG",              ".QUALIFIERLONG"},
        {PROCEDURE_STAR, "NAME",                       "ABCDEFGHIJKLMNOPQRSTUVWXYZ", ".ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " / " << c.qualifier);
        reset_gauge();
        set_two_airport_route();
        offer(c.side, c.name, c.qualifier, {});
        EXPECT_EQ(pick_first(c.side), 1);
        EXPECT_EQ(fmc.current_page, PAGE_ROUTE);
        EXPECT_STREQ(c.side == PROCEDURE_SID ? fmc.sid_label : fmc.star_label, c.label);
        EXPECT_STREQ(c.side == PROCEDURE_SID ? fmc.star_label : fmc.sid_label, "");
    }
}

// Labels reach 14 characters (27 with a long qualifier); the ROUTE page's
// procedure line cuts them at the screen's 27.
TEST_F(ProceduresPages, LongLabelsAreCutOnTheRouteLine) {
    const struct {
        const char* sid_name;
        const char* sid_qualifier;
        const char* route_line;
    } cases[] = {
        {"ABCDEFGHIJKLMN", "", "ABCDEFGHIJKLM.    LAVAA5.BT"},
        {"NAME", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", ".ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
    };
    for (const auto& c : cases) {
        reset_gauge();
        set_two_airport_route();
        offer(PROCEDURE_SID, c.sid_name, c.sid_qualifier, {});
        ASSERT_EQ(pick_first(PROCEDURE_SID), 1);
        offer(PROCEDURE_STAR, "LAVAA5", "BTG", {});
        ASSERT_EQ(pick_first(PROCEDURE_STAR), 1);
        PageLine line = page_line(route_page_text, 4, LINE_DATA);
        EXPECT_EQ(line.text, c.route_line);
        EXPECT_FALSE(line.overrun);
    }
}

TEST_F(ProceduresPages, SidThenStarGoAroundTheAirportsInListedOrder) {
    InFixtures files;
    offer(PROCEDURE_SID, "HAROB6", "ALPSE", {"WPA", "WPB", "WPX"});
    EXPECT_EQ(pick_first(PROCEDURE_SID), 1);
    EXPECT_EQ(route_idents(), (std::vector<std::string>{"XDEP", "SD|WPA", "SD|WPB", "SD|WPX", "XDST"}));

    offer(PROCEDURE_STAR, "OLM4", "OLM", {"WPD", "WPE"});
    EXPECT_EQ(pick_first(PROCEDURE_STAR), 1);
    EXPECT_EQ(route_idents(), (std::vector<std::string>{"XDEP", "SD|WPA", "SD|WPB", "SD|WPX", "SR|WPD",
                                                        "SR|WPE", "XDST"}));
    EXPECT_EQ(fmc.current_page, PAGE_ROUTE);
    EXPECT_STREQ(fmc.sid_label, "HAROB6.ALPSE");
    EXPECT_STREQ(fmc.star_label, "OLM4.OLM");
    EXPECT_STREQ(fmc.scratchpad, "");

    // Positions as the database writes them; every waypoint and the
    // destination carry the new-waypoint altitude.
    const struct {
        int entry;
        double lat, lon;
    } points[] = {
        {1, 47 + 30 / 60.0, -(122 + 20 / 60.0)}, {2, 47 + 20 / 60.0, -(122 + 40 / 60.0)},
        {3, 47 + 10 / 60.0, -(122 + 50 / 60.0)}, {4, 45 + 50 / 60.0, -(122 + 45 / 60.0)},
        {5, 45 + 40 / 60.0, -(122 + 35 / 60.0)}, {6, DST_LAT, DST_LON},
    };
    for (const auto& p : points) {
        EXPECT_NEAR(fmc.route_lat[p.entry], p.lat, DEGREE_TOLERANCE) << p.entry;
        EXPECT_NEAR(fmc.route_lon[p.entry], p.lon, DEGREE_TOLERANCE) << p.entry;
        EXPECT_STREQ(fmc.route_alt_text[p.entry], "10000") << p.entry;
        EXPECT_EQ(fmc.route_alt[p.entry], 10000) << p.entry;
        // Each leg runs from the entry before it.
        const auto& from = points[p.entry == 1 ? 0 : p.entry - 2];
        double from_lat = p.entry == 1 ? DEP_LAT : from.lat, from_lon = p.entry == 1 ? DEP_LON : from.lon;
        EXPECT_NEAR(fmc.route_dist[p.entry], haversine_nm(from_lat, from_lon, p.lat, p.lon), NM_TOLERANCE) << p.entry;
    }
}

// A waypoint named twice in the database is taken from the record nearest the
// procedure's own airport.
TEST_F(ProceduresPages, DuplicateWaypointTakenNearTheProceduresAirport) {
    InFixtures files;
    offer(PROCEDURE_SID, "NORTH1", "N", {"DUP"});
    EXPECT_EQ(pick_first(PROCEDURE_SID), 1);
    offer(PROCEDURE_STAR, "SOUTH1", "S", {"DUP"});
    EXPECT_EQ(pick_first(PROCEDURE_STAR), 1);
    ASSERT_EQ(route_idents(), (std::vector<std::string>{"XDEP", "SD|DUP", "SR|DUP", "XDST"}));
    EXPECT_NEAR(fmc.route_lat[1], 47 + 35 / 60.0, DEGREE_TOLERANCE);
    EXPECT_NEAR(fmc.route_lat[2], 45 + 40 / 60.0, DEGREE_TOLERANCE);
}

TEST_F(ProceduresPages, UnplacedWaypointsAreLeftOutAndReported) {
    InFixtures files;
    const struct {
        int side;
        std::initializer_list<const char*> waypoints;
        std::vector<std::string> route;
        const char* message;
    } cases[] = {
        {PROCEDURE_SID, {"WPA", "NOPE", "WPB"}, {"XDEP", "SD|WPA", "SD|WPB", "XDST"}, MSG_DATA_NOT_FOUND},
        {PROCEDURE_STAR, {"WPD", "FAR1", "WPE"}, {"XDEP", "SR|WPD", "SR|WPE", "XDST"}, MSG_DATA_NOT_FOUND},
        {PROCEDURE_STAR, {"NOPE", "FAR1"}, {"XDEP", "XDST"}, MSG_DATA_NOT_FOUND},
    };
    for (const auto& c : cases) {
        reset_gauge();
        set_two_airport_route();
        offer(c.side, "PROC1", "Q", c.waypoints);
        EXPECT_EQ(pick_first(c.side), 1);
        EXPECT_EQ(route_idents(), c.route);
        EXPECT_STREQ(fmc.scratchpad, c.message);
        EXPECT_STREQ(c.side == PROCEDURE_SID ? fmc.sid_label : fmc.star_label, "PROC1.Q");
        EXPECT_EQ(fmc.current_page, PAGE_ROUTE);
    }

    // Without a waypoint database nothing is placed, but the pick still stands.
    std::string empty_dir = (std::filesystem::temp_directory_path() / "pages-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(empty_dir.data()), nullptr);
    std::filesystem::current_path(empty_dir);
    reset_gauge();
    set_two_airport_route();
    offer(PROCEDURE_SID, "PROC2", "Q", {"WPA"});
    EXPECT_EQ(pick_first(PROCEDURE_SID), 1);
    EXPECT_EQ(fmc.route_count, 1);
    EXPECT_STREQ(fmc.scratchpad, MSG_FILE_NOT_FOUND);
    EXPECT_STREQ(fmc.sid_label, "PROC2.Q");
    std::filesystem::current_path(PAGES_FIXTURES);
    std::filesystem::remove(empty_dir);
}

// A route of `count` + 1 entries: the two fixture airports with waypoints
// between them.
void set_long_route(int count) {
    set_two_airport_route();
    for (int i = 1; i < count; ++i) {
        snprintf(fmc.route_ident[i], sizeof fmc.route_ident[i], "W%d", i);
        fmc.route_lat[i] = DEP_LAT + (DST_LAT - DEP_LAT) * i / count;
        fmc.route_lon[i] = DEP_LON;
        copy_text(fmc.route_alt_text[i], "10000");
        fmc.route_alt[i] = 10000;
    }
    copy_text(fmc.route_ident[count], "XDST");
    fmc.route_lat[count] = DST_LAT;
    fmc.route_lon[count] = DST_LON;
    copy_text(fmc.route_alt_text[count], "10000");
    fmc.route_alt[count] = 10000;
    fmc.route_count = count;
}

// Waypoint count + route_count may reach 47; beyond that the pick is refused
// whole and the ROUTE page shows the message.
TEST_F(ProceduresPages, ProcedureThatWouldPassTheLimitIsRefusedWhole) {
    InFixtures files;
    const struct {
        int side, route_count;
        std::initializer_list<const char*> waypoints;
        bool accepted;
    } cases[] = {
        {PROCEDURE_STAR, 43, {"WPD", "WPE", "WPD", "WPE", "WPD"}, false},   // 48
        {PROCEDURE_STAR, 42, {"WPD", "WPE", "WPD", "WPE", "WPD"}, true},    // 47
        {PROCEDURE_SID, 36, {"WPA", "WPB", "WPX", "WPA", "WPB", "WPX", "WPA", "WPB", "WPX", "WPA", "WPB", "WPX"}, false},
        {PROCEDURE_SID, 35, {"WPA", "WPB", "WPX", "WPA", "WPB", "WPX", "WPA", "WPB", "WPX", "WPA", "WPB", "WPX"}, true},
        {PROCEDURE_SID, 47, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "route_count " << c.route_count << " + " << c.waypoints.size());
        reset_gauge();
        set_long_route(c.route_count);
        offer(c.side, "PROC1", "Q", c.waypoints);
        copy_text(fmc.scratchpad, "AB");
        fmc.scratchpad_len = 2;

        if (!c.accepted) {
            FmcState expected;
            memcpy(&expected, &fmc, sizeof fmc);
            copy_text(expected.scratchpad, MSG_TOO_MANY_WAYPOINTS);
            expected.current_page = PAGE_ROUTE;
            expected.chosen_procedure = 0;
            EXPECT_EQ(pick_first(c.side), 0);
            EXPECT_EQ(memcmp(&expected, &fmc, sizeof fmc), 0) << "the refusal changed more than page and message";
            continue;
        }
        EXPECT_EQ(pick_first(c.side), 1);
        EXPECT_EQ(fmc.route_count, c.route_count + static_cast<int>(c.waypoints.size()));
        EXPECT_STREQ(fmc.route_ident[fmc.route_count], "XDST");
        EXPECT_STREQ(fmc.scratchpad, "AB");   // a pick does not read the scratchpad
    }
}

TEST_F(ProceduresPages, KeysBesideNothingOrOnTheOtherSideAreRefused) {
    set_procedure(0, "HAROB6", "ALPSE", {});
    const struct {
        int side, page, line;
        KeySide key;
        int chosen;            // chosen_procedure afterwards
        const char* message;   // scratchpad afterwards
    } cases[] = {
        //  side            page line key        chosen message
        {PROCEDURE_SID,  31, 1, KEY_RIGHT, 0,  ""},
        {PROCEDURE_STAR, 33, 3, KEY_LEFT,  14, ""},
        {PROCEDURE_SID,  31, 2, KEY_LEFT,  1,  MSG_INVALID_ENTRY},
        {PROCEDURE_STAR, 38, 6, KEY_RIGHT, 47, MSG_INVALID_ENTRY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "page " << c.page << " line " << c.line);
        fmc.procedure_side = c.side;
        fmc.current_page = c.page;
        fmc.chosen_procedure = -1;
        clear_text(fmc.scratchpad);
        FmcState expected;
        memcpy(&expected, &fmc, sizeof fmc);
        expected.chosen_procedure = c.chosen;
        copy_text(expected.scratchpad, c.message);
        EXPECT_EQ(line_select(c.line, c.key), 0);
        EXPECT_EQ(memcmp(&expected, &fmc, sizeof fmc), 0);
    }

    // While the route is flown no key reaches the page.
    fmc.procedure_side = PROCEDURE_SID;
    fmc.current_page = PAGE_PROCEDURES_FIRST;
    fmc.route_active = 1;
    auto before = snapshot();
    EXPECT_EQ(line_select(1, KEY_LEFT), 0);
    EXPECT_TRUE(snapshot() == before);
}

} // namespace
