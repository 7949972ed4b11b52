// Route model: editing operations, leg computations and progress texts.
//
// Expected legs come from the ordinary great-circle formulas below (haversine
// distance, initial bearing), not from the gauge's own geometry.
#include "fmc/route/route.h"

#include "fmc/cdu/messages.h"
#include "fmc/frame/fmc_state.h"
#include "fmc/navdata/navdata.h"
#include "route_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double PI = 3.141592653589793;
constexpr double NM_TOLERANCE = 1e-6;       // nautical miles
constexpr double DEGREE_TOLERANCE = 1e-6;   // degrees
constexpr double KNOT_TOLERANCE = 1e-9;     // knots

double rad(double d) { return d * PI / 180.0; }
double deg(double r) { return r * 180.0 / PI; }

double great_circle_nm(double lat1, double lon1, double lat2, double lon2) {
    double a = pow(sin(rad(lat2 - lat1) / 2), 2) +
               cos(rad(lat1)) * cos(rad(lat2)) * pow(sin(rad(lon2 - lon1) / 2), 2);
    return deg(2 * asin(sqrt(a))) * 60.0;
}

double initial_bearing(double lat1, double lon1, double lat2, double lon2) {
    double y = sin(rad(lon2 - lon1)) * cos(rad(lat2));
    double x = cos(rad(lat1)) * sin(rad(lat2)) - sin(rad(lat1)) * cos(rad(lat2)) * cos(rad(lon2 - lon1));
    return deg(atan2(y, x));
}

// The whole FMC state as bytes, to show that a refused operation changed
// nothing at all.
std::vector<unsigned char> snapshot() {
    std::vector<unsigned char> bytes(sizeof fmc);
    memcpy(bytes.data(), &fmc, sizeof fmc);
    return bytes;
}

void expect_entry_empty(int i) {
    EXPECT_STREQ(fmc.route_ident[i], "") << "entry " << i;
    EXPECT_STREQ(fmc.route_course_text[i], "") << "entry " << i;
    EXPECT_STREQ(fmc.route_dist_text[i], "") << "entry " << i;
    EXPECT_STREQ(fmc.route_alt_text[i], "") << "entry " << i;
    EXPECT_EQ(fmc.route_lat[i], 0.0);
    EXPECT_EQ(fmc.route_lon[i], 0.0);
    EXPECT_EQ(fmc.route_course[i], 0.0);
    EXPECT_EQ(fmc.route_dist[i], 0.0);
    EXPECT_EQ(fmc.route_leg_time[i], 0);
    EXPECT_EQ(fmc.route_leg_speed[i], 0.0);
    EXPECT_EQ(fmc.route_alt[i], 0);
}

// Fills the match table's row with a point at (lat, lon) given as whole
// degrees and minutes words.
void set_match_row(int row, const char* ident, const char* lat_deg, const char* lon_deg) {
    strcpy(fmc.dup_ident[row], ident);
    strcpy(fmc.dup_lat_hemi[row], "N");
    strcpy(fmc.dup_lat_deg[row], lat_deg);
    strcpy(fmc.dup_lat_min[row], "0");
    strcpy(fmc.dup_lon_hemi[row], "E");
    strcpy(fmc.dup_lon_deg[row], lon_deg);
    strcpy(fmc.dup_lon_min[row], "0");
}

// A route of n + 1 entries: XAAA, W1 .. W(n-1), XBBB, half a degree apart.
void set_numbered_route(int n) {
    set_route({{"XAAA", 10.0, 10.0, 0}, {"XBBB", 10.0 + 0.5 * n, 10.0 + 0.5 * n, 10000}});
    for (int i = n; i >= 1; --i) {
        snprintf(fmc.route_ident[i], sizeof fmc.route_ident[i], i == n ? "XBBB" : "W%d", i);
        fmc.route_lat[i] = fmc.route_lon[i] = 10.0 + 0.5 * i;
        fmc.route_alt[i] = 10000;
        strcpy(fmc.route_alt_text[i], "10000");
    }
    fmc.route_count = n;
}

class RouteTest : public ::testing::Test {
protected:
    void SetUp() override { reset_gauge(); }
};

// ---------------------------------------------------------------------------
// Insertion

TEST_F(RouteTest, InsertBeforeDestinationMovesItDownAndComputesBothLegs) {
    set_route({{"XAAA", 10.0, 10.0, 0}, {"XBBB", 12.0, 12.0, 10000}});
    strcpy(fmc.entry_text, "N11.00 E011.00");   // typed position: no database needed

    insert_waypoint(1, LOOKUP_PILOT_CHOOSES);

    ASSERT_EQ(fmc.route_count, 2);
    EXPECT_STREQ(fmc.route_ident[1], "N11E011");
    EXPECT_STREQ(fmc.route_alt_text[1], "10000");
    EXPECT_EQ(fmc.route_alt[1], 10000);
    EXPECT_STREQ(fmc.route_ident[2], "XBBB");
    EXPECT_NEAR(fmc.route_dist[1], great_circle_nm(10, 10, 11, 11), NM_TOLERANCE);
    EXPECT_NEAR(fmc.route_dist[2], great_circle_nm(11, 11, 12, 12), NM_TOLERANCE);
    EXPECT_EQ(std::string(fmc.route_dist_text[2]),
              std::to_string(static_cast<int>(great_circle_nm(11, 11, 12, 12))));
    for (int i = 3; i < MAX_ROUTE_ENTRIES; ++i) expect_entry_empty(i);
    // Every line pair but the key's own (position 1) is marked changed.
    EXPECT_EQ(std::vector<int>(fmc.line_redraw_toggle, fmc.line_redraw_toggle + 6),
              (std::vector<int>{1, 0, 1, 1, 1, 1}));
    EXPECT_STREQ(fmc.progress_to, "N11E011");
}

TEST_F(RouteTest, InsertionStopsAtFiftyThreeEntriesAndBeyondTheDestination) {
    set_numbered_route(52);
    set_match_row(0, "EXTRA", "30", "30");
    insert_waypoint(52, LOOKUP_TAKE_ROW + 0);
    ASSERT_EQ(fmc.route_count, 53);   // the last free entry is taken
    EXPECT_STREQ(fmc.route_ident[52], "EXTRA");
    EXPECT_STREQ(fmc.route_ident[53], "XBBB");

    struct Case { int count; int position; };
    for (Case c : {Case{53, 1}, Case{53, 53}, Case{3, 4}, Case{3, 0}}) {
        SCOPED_TRACE(testing::Message() << "route_count " << c.count << " position " << c.position);
        reset_gauge();
        set_numbered_route(c.count);
        set_match_row(0, "EXTRA", "30", "30");
        strcpy(fmc.scratchpad, "KEEP");
        auto before = snapshot();
        insert_waypoint(c.position, LOOKUP_TAKE_ROW + 0);
        EXPECT_TRUE(before == snapshot()) << "a refused insertion changed the state";
    }
}

TEST_F(RouteTest, ChosenMatchGoesToItsPositionAndShowsItsLegsPage) {
    set_numbered_route(8);
    fmc.dup_last = 3;
    fmc.dup_insert_at = 7;
    const char* long_ident = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";   // 26 characters
    set_match_row(3, long_ident, "14", "14");

    choose_match(4);   // beyond the last match
    EXPECT_EQ(fmc.route_count, 8);

    choose_match(3);
    EXPECT_EQ(fmc.current_page, 22);   // RTE LEGS 2/9 holds entries 6..11
    ASSERT_EQ(fmc.route_count, 9);
    EXPECT_STREQ(fmc.route_ident[7], long_ident);
    EXPECT_STREQ(fmc.route_ident[8], "W7");
    EXPECT_DOUBLE_EQ(fmc.route_lat[7], 14.0);
}

// ---------------------------------------------------------------------------
// Deletion

TEST_F(RouteTest, DeleteClosesTheGapAndRecomputesTheLegIntoTheMovedEntry) {
    set_numbered_route(4);
    delete_waypoint(2);

    ASSERT_EQ(fmc.route_count, 3);
    EXPECT_STREQ(fmc.route_ident[2], "W3");
    EXPECT_STREQ(fmc.route_ident[3], "XBBB");
    expect_entry_empty(4);
    EXPECT_NEAR(fmc.route_dist[2], great_circle_nm(10.5, 10.5, 11.5, 11.5), NM_TOLERANCE);
    EXPECT_EQ(std::vector<int>(fmc.line_redraw_toggle, fmc.line_redraw_toggle + 6),
              (std::vector<int>{1, 1, 0, 1, 1, 1}));

    delete_waypoint(1 + ROUTE_DELETE_SILENT);
    EXPECT_EQ(fmc.route_count, 2);
    EXPECT_STREQ(fmc.route_ident[1], "W3");
    EXPECT_EQ(std::vector<int>(fmc.line_redraw_toggle, fmc.line_redraw_toggle + 6),
              (std::vector<int>{1, 1, 0, 1, 1, 1})) << "the silent form marks no line";
}

TEST_F(RouteTest, DestinationAndDepartureCannotBeDeleted) {
    for (int position : {3, 4, 0, 3 + ROUTE_DELETE_SILENT}) {
        SCOPED_TRACE(position);
        reset_gauge();
        set_numbered_route(3);
        auto before = snapshot();
        delete_waypoint(position);
        EXPECT_TRUE(before == snapshot());
    }
}

// ---------------------------------------------------------------------------
// Altitudes

TEST_F(RouteTest, TypedAltitudeMustLieInRange) {
    struct Case { const char* typed; int accepted; int feet; };
    const Case cases[] = {
        {"999", 0, 0},       {"1000", 1, 1000},   {"65000", 1, 65000},
        {"65001", 0, 0},     {"FL350", 0, 0},     {" 12000A", 1, 12000},
        {"99999999999999999999", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        reset_gauge();
        set_numbered_route(3);
        fmc.route_alt[2] = 0;
        fmc.route_alt_text[2][0] = '\0';
        strcpy(fmc.scratchpad, c.typed);
        fmc.scratchpad_len = static_cast<int>(strlen(c.typed));

        EXPECT_EQ(set_waypoint_altitude(2), c.accepted);
        EXPECT_EQ(fmc.scratchpad_len, 0);
        EXPECT_STREQ(fmc.scratchpad, c.accepted ? "" : MSG_INVALID_ENTRY);
        EXPECT_EQ(fmc.route_alt[2], c.feet);
        EXPECT_STREQ(fmc.route_alt_text[2], c.accepted ? c.typed : "");
        EXPECT_EQ(fmc.route_alt[3], 10000) << "a cleared altitude takes the typed one alone";
    }
}

TEST_F(RouteTest, AltitudeTypedOverAnExistingOneAppliesToEveryLaterEntry) {
    set_numbered_route(8);
    strcpy(fmc.scratchpad, "35000");
    ASSERT_EQ(set_waypoint_altitude(2), 1);
    for (int j = 0; j <= 8; ++j) {
        EXPECT_EQ(fmc.route_alt[j], j < 2 ? (j == 0 ? 0 : 10000) : 35000) << j;
        EXPECT_STREQ(fmc.route_alt_text[j], j == 0 ? "" : j < 2 ? "10000" : "35000") << j;
    }
    // Entries 3..7 sit on the next five lines (pairs 3, 4, 5, 0, 1).
    EXPECT_EQ(std::vector<int>(fmc.line_redraw_toggle, fmc.line_redraw_toggle + 6),
              (std::vector<int>{1, 1, 0, 1, 1, 1}));
    expect_entry_empty(9);
}

TEST_F(RouteTest, AltitudeClearedRefusedOrOutOfRoute) {
    set_numbered_route(3);
    EXPECT_EQ(set_waypoint_altitude(2), 1);   // set and nothing typed: cleared
    EXPECT_STREQ(fmc.route_alt_text[2], "");
    EXPECT_EQ(fmc.route_alt[2], 0);
    EXPECT_EQ(set_waypoint_altitude(2), 0);   // nothing set, nothing typed

    strcpy(fmc.scratchpad, "12000");
    auto before = snapshot();
    EXPECT_EQ(set_waypoint_altitude(4), 0);   // beyond the destination
    EXPECT_EQ(set_waypoint_altitude(60), 0);  // beyond the table
    EXPECT_TRUE(before == snapshot());
}

// ---------------------------------------------------------------------------
// Procedures

TEST_F(RouteTest, SidAndStarWaypointsEnterInListedOrderWithPrefixes) {
    TempWorkDir dir;
    std::filesystem::copy_file(std::filesystem::path(ROUTE_FIXTURES) / "navdata.fmc", "navdata.fmc");
    set_route({{"XAAA", 10.0, 10.0, 0}, {"XBBB", 12.0, 12.0, 10000}});
    const char* sid[] = {"XAAA", "SID1", "X", "WPA", "WPB", "WPX"};
    const char* star[] = {"XBBB", "STAR1", "X", "WPD", "WPZ", "WPE"};   // WPZ is not in the database
    for (int f = 0; f < 6; ++f) {
        strcpy(fmc.procedures[0].field[f], sid[f]);
        strcpy(fmc.procedures[1].field[f], star[f]);
    }
    fmc.procedure_waypoint_count[0] = 3;
    fmc.procedure_waypoint_count[1] = 3;

    insert_procedure(0);
    insert_procedure(1 + ROUTE_PROCEDURE_STAR);

    const std::vector<std::string> expected = {"XAAA",   "SD|WPA", "SD|WPB", "SD|WPX",
                                               "SR|WPD", "SR|WPE", "XBBB"};
    ASSERT_EQ(fmc.route_count, 6);
    for (int i = 0; i <= 6; ++i) EXPECT_EQ(fmc.route_ident[i], expected[i]) << i;
    EXPECT_STREQ(fmc.scratchpad, MSG_DATA_NOT_FOUND);   // the skipped waypoint's message stays
    EXPECT_TRUE(has_route_prefix(fmc.route_ident[1], ROUTE_SID_PREFIX));
    EXPECT_FALSE(has_route_prefix("SD", ROUTE_SID_PREFIX));
}

// ---------------------------------------------------------------------------
// Legs

TEST_F(RouteTest, LegTimeAtThePlanningSpeed) {
    struct Case { double nm; int hhmm; };
    const Case cases[] = {{100.0, 15}, {1000.0, 230}, {99.9, 14}, {0.0, 0}, {10000.0, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nm);
        fmc.route_dist[1] = c.nm;
        EXPECT_EQ(compute_leg_time(1), c.hhmm);
        EXPECT_EQ(fmc.route_leg_speed[1], 400.0);
    }
}

TEST_F(RouteTest, SpeedEstimateWhileExecutedGrowsWithAltitude) {
    fmc.route_active = 1;
    set_sim_value(VAR_ID_ALTITUDE, 10000.0 / 3.28084);   // h = 10 thousand feet
    set_sim_value(VAR_ID_AIRSPEED, 250.0);
    const double factor = 0.000256 * 100 + 0.01072 * 10 + 1.0;
    fmc.route_dist[1] = 250.0 * factor;   // one hour at that speed

    EXPECT_EQ(compute_leg_time(1), 100);
    EXPECT_NEAR(fmc.route_leg_speed[1], 283.2, 1e-9);

    // A tail wind adds its component along the magnetic course.
    fmc.route_course[1] = 30.0;
    fmc.wind_direction = 210.0;
    fmc.wind_speed = 20.0;
    compute_leg_time(1);
    EXPECT_NEAR(fmc.route_leg_speed[1], factor * 270.0, 1e-9);
}

TEST_F(RouteTest, NoGroundSpeedGivesZeroLegTimeAndTheLegStillComputes) {
    set_route({{"XAAA", 10.0, 10.0, 0}, {"XBBB", 11.0, 10.5, 10000}});
    fmc.route_active = 1;
    set_sim_value(VAR_ID_ALTITUDE, 0.0);
    compute_leg(1);
    const double magnetic = fmc.route_course[1];   // no wind: no correction

    struct Case { double airspeed; double headwind; };
    for (Case c : {Case{100.0, 100.0}, Case{50.0, 100.0}}) {
        SCOPED_TRACE(c.airspeed);
        set_sim_value(VAR_ID_AIRSPEED, c.airspeed);
        fmc.wind_direction = magnetic;   // straight on the nose
        fmc.wind_speed = c.headwind;
        compute_leg(1);
        EXPECT_EQ(fmc.route_leg_time[1], 0);
        EXPECT_LE(fmc.route_leg_speed[1], 0.0);
        EXPECT_TRUE(std::isfinite(fmc.route_course[1]));
        EXPECT_NEAR(fmc.route_course[1], magnetic, DEGREE_TOLERANCE);
        EXPECT_EQ(strlen(fmc.route_course_text[1]), 3u);
    }
}

TEST_F(RouteTest, CourseIsMagneticAndCorrectedForWind) {
    struct Case { double variation_value; double variation; double wind_dir; double wind_kt; };
    const Case cases[] = {
        {10.0, 10.0, 0.0, 0.0},      // east variation
        {350.0, -10.0, 0.0, 0.0},    // above 180: west
        {10.0, 10.0, 90.0, 40.0},    // crosswind from the right
        {0.0, 0.0, 200.0, 60.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.variation_value << " " << c.wind_dir);
        reset_gauge();
        set_route({{"XAAA", 10.0, 10.0, 0}, {"XBBB", 11.0, 10.5, 10000}});
        set_sim_value(VAR_ID_MAGVAR, c.variation_value);
        fmc.wind_direction = c.wind_dir;
        fmc.wind_speed = c.wind_kt;

        compute_leg(1);

        double magnetic = initial_bearing(10, 10, 11, 10.5) - c.variation;
        double correction = deg(atan(sin(rad(magnetic - c.wind_dir)) * c.wind_kt / 400.0));
        double expected = magnetic - correction;
        EXPECT_NEAR(fmc.route_course[1], expected, DEGREE_TOLERANCE);
        EXPECT_NEAR(fmc.route_dist[1], great_circle_nm(10, 10, 11, 10.5), NM_TOLERANCE);
        char text[8];
        snprintf(text, sizeof text, "%03d", static_cast<int>(expected < 0 ? expected + 360 : expected));
        EXPECT_STREQ(fmc.route_course_text[1], text);
    }
}

TEST_F(RouteTest, LegFromTheAircraftFillsTheSharedTextsOnly) {
    set_route({{"XAAA", 10.0, 10.0, 0}, {"XBBB", 12.0, 12.0, 10000}});
    strcpy(fmc.route_course_text[1], "OLD");
    strcpy(fmc.route_dist_text[1], "OLD");
    set_sim_value(VAR_ID_LATITUDE, 11.0 * LAT_UNITS_PER_DEGREE);
    set_sim_value(VAR_ID_LONGITUDE, 11.5 * LON_UNITS_PER_DEGREE);

    compute_leg(1, true);

    double nm = great_circle_nm(11.0, 11.5, 12, 12);
    EXPECT_NEAR(fmc.route_dist[1], nm, NM_TOLERANCE);
    EXPECT_EQ(std::string(fmc.distance_text), std::to_string(static_cast<int>(nm)));
    char text[8];
    snprintf(text, sizeof text, "%03d", static_cast<int>(initial_bearing(11.0, 11.5, 12, 12)));
    EXPECT_STREQ(fmc.course_text, text);
    EXPECT_STREQ(fmc.route_course_text[1], "OLD");
    EXPECT_STREQ(fmc.route_dist_text[1], "OLD");
}

TEST(RouteTexts, CourseTextAddsThreeSixtyBeforeTruncating) {
    struct Case { double course; const char* text; };
    const Case cases[] = {{-129.3, "230"}, {-0.4, "359"}, {0.4, "000"},
                          {365.7, "365"},  {7.9, "007"},  {-180.0, "180"}};
    for (const Case& c : cases) {
        char text[16];
        format_course_text(text, sizeof text, c.course);
        EXPECT_STREQ(text, c.text) << c.course;
    }
}

TEST(RouteTimes, AddHhmmCarriesMinutesAndWrapsAtMidnight) {
    struct Case { int a, b, sum; };
    const Case cases[] = {{2350, 20, 10}, {1230, 145, 1415}, {1045, 30, 1115},
                          {0, 0, 0},      {2359, 2359, 2358}, {1159, 1, 1200}};
    for (const Case& c : cases) EXPECT_EQ(add_hhmm(c.a, c.b), c.sum) << c.a << " + " << c.b;
}

// ---------------------------------------------------------------------------
// Progress

class RouteProgressTest : public RouteTest {
protected:
    // XAAA, W1, W2, W3, XBBB with leg times 0030, 0045, 0100, 0020; 10:45.
    void SetUp() override {
        RouteTest::SetUp();
        set_numbered_route(4);
        const int legs[] = {0, 30, 45, 100, 20};
        for (int i = 0; i <= 4; ++i) fmc.route_leg_time[i] = legs[i];
        fmc.route_course[2] = -129.3;
        fmc.clock_hours = 10;
        fmc.clock_minutes = 45;
    }
};

TEST_F(RouteProgressTest, TextsFollowTheActiveEntry) {
    struct Case { int passed, chosen; const char *from, *to, *next, *to_eta, *next_eta, *dest_eta; };
    const Case cases[] = {
        {1, 0, "W1", "W2", "W3", "1130z", "1230z", "1250z"},
        {0, 2, "W1", "W2", "W3", "1130z", "1230z", "1250z"},   // the WPT choice wins
        {3, 0, "W3", "XBBB", "XBBB", "1105z", "1105z", "1105z"}, // flying to the destination
        {4, 0, "XBBB", "", "", "1045z", "1045z", "1045z"},       // destination passed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.passed);
        fmc.passed_index = c.passed;
        fmc.chosen_waypoint = c.chosen;
        update_progress(0);
        EXPECT_STREQ(fmc.progress_from, c.from);
        EXPECT_STREQ(fmc.progress_to, c.to);
        EXPECT_STREQ(fmc.progress_next, c.next);
        EXPECT_STREQ(fmc.progress_to_eta, c.to_eta);
        EXPECT_STREQ(fmc.progress_next_eta, c.next_eta);
        EXPECT_STREQ(fmc.progress_dest_eta, c.dest_eta);
        EXPECT_STREQ(fmc.progress_ata, "1045z");
    }
    fmc.passed_index = 1;
    update_progress(0);
    EXPECT_STREQ(fmc.course_text, "230");
}

TEST_F(RouteProgressTest, UpdateKeepsTheArrivalTime) {
    fmc.passed_index = 1;
    update_progress(0);
    fmc.clock_minutes = 55;
    update_progress(1);
    EXPECT_STREQ(fmc.progress_ata, "1045z");
    EXPECT_STREQ(fmc.progress_to_eta, "1140z");
}

TEST_F(RouteProgressTest, PassedDestinationOfAFullTableReadsNothingBeyondIt) {
    set_numbered_route(53);
    fmc.passed_index = 53;   // active entry 54 lies outside the table
    update_progress(0);
    EXPECT_STREQ(fmc.progress_from, "XBBB");
    EXPECT_STREQ(fmc.progress_to, "");
    EXPECT_STREQ(fmc.progress_next, "");
    EXPECT_STREQ(fmc.progress_to_eta, "1045z");
    EXPECT_STREQ(fmc.progress_next_eta, "1045z");
    EXPECT_STREQ(fmc.progress_dest_eta, "1045z");

    fmc.chosen_waypoint = 70;   // nonsense from outside: still nothing read past the table
    update_progress(0);
    EXPECT_STREQ(fmc.progress_from, "");
    EXPECT_STREQ(fmc.progress_dest_eta, "1045z");
}

// ---------------------------------------------------------------------------
// Whole-route operations

TEST_F(RouteTest, ReestablishKeepsTheEntryFlownFromAndTheActiveEntry) {
    set_numbered_route(9);
    fmc.route_dist[9] = 777.0;   // the destination's leg is not recomputed
    fmc.route_first = 5;
    fmc.passed_index = 4;
    fmc.chosen_waypoint = 6;
    strcpy(fmc.scratchpad, "ABC");

    reestablish_route();

    const std::vector<std::string> expected = {"XAAA", "W4", "W5", "W6", "W7", "W8", "XBBB"};
    ASSERT_EQ(fmc.route_count, 6);
    for (int i = 0; i <= 6; ++i) EXPECT_EQ(fmc.route_ident[i], expected[i]) << i;
    for (int i = 7; i < MAX_ROUTE_ENTRIES; ++i) expect_entry_empty(i);
    EXPECT_EQ(fmc.route_first, 2);
    EXPECT_EQ(fmc.passed_index, 1);
    EXPECT_EQ(fmc.chosen_waypoint, 0);
    EXPECT_EQ(fmc.current_page, 1);
    EXPECT_STREQ(fmc.scratchpad, "");
    EXPECT_NEAR(fmc.route_dist[1], great_circle_nm(10, 10, 12, 12), NM_TOLERANCE);
    EXPECT_EQ(fmc.route_dist[6], 777.0);
    EXPECT_STREQ(fmc.progress_from, "W4");
    EXPECT_STREQ(fmc.progress_to, "W5");
}

TEST_F(RouteTest, ReestablishInTheAirMeasuresEveryLegFromTheAircraft) {
    set_numbered_route(4);
    fmc.height_above_ground = 500.0;
    set_sim_value(VAR_ID_LATITUDE, 10.2 * LAT_UNITS_PER_DEGREE);
    set_sim_value(VAR_ID_LONGITUDE, 10.3 * LON_UNITS_PER_DEGREE);
    strcpy(fmc.route_course_text[2], "OLD");

    reestablish_route();   // route_first 1: nothing deleted

    EXPECT_EQ(fmc.route_count, 4);
    EXPECT_EQ(fmc.route_first, 2);
    for (int j = 1; j <= 3; ++j)
        EXPECT_NEAR(fmc.route_dist[j], great_circle_nm(10.2, 10.3, 10 + 0.5 * j, 10 + 0.5 * j),
                    NM_TOLERANCE) << j;
    EXPECT_STREQ(fmc.route_course_text[2], "OLD");
}

TEST_F(RouteTest, ClearEmptiesTheRouteButKeepsTheTypedCount) {
    set_numbered_route(5);
    strcpy(fmc.departure_runway.ident, "16L");
    strcpy(fmc.star_label, "STAR1.X");
    strcpy(fmc.progress_to, "W2");
    strcpy(fmc.course_text, "123");
    strcpy(fmc.scratchpad, "ABC");
    fmc.scratchpad_len = 3;
    fmc.route_first = 3;
    fmc.passed_index = 2;
    fmc.chosen_waypoint = 4;

    clear_route();

    for (int i = 0; i < MAX_ROUTE_ENTRIES; ++i) expect_entry_empty(i);
    EXPECT_EQ(fmc.route_count, 1);
    EXPECT_EQ(fmc.route_first, 1);
    EXPECT_EQ(fmc.current_page, 1);
    EXPECT_STREQ(fmc.scratchpad, "");
    EXPECT_EQ(fmc.scratchpad_len, 3);
    EXPECT_EQ(fmc.passed_index, 2);
    EXPECT_EQ(fmc.chosen_waypoint, 4);
    EXPECT_STREQ(fmc.departure_airport, "");
    EXPECT_STREQ(fmc.destination_airport, "");
    EXPECT_STREQ(fmc.departure_runway.ident, "");
    EXPECT_STREQ(fmc.star_label, "");
    EXPECT_STREQ(fmc.progress_to, "");
    EXPECT_STREQ(fmc.course_text, "");
}

} // namespace
