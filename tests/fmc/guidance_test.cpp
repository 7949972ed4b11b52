// Flying the route: the once-a-second sequencing of the active waypoint and
// the autopilot guidance (heading, vertical speed, altitude, top of descent),
// with the simulator variables set directly through the host stub.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "fmc/frame/binding.h"
#include "fmc/frame/fmc_state.h"
#include "fmc/frame/text.h"
#include "fmc/navdata/navdata.h"
#include "stubbed_gauge.h"

namespace {

constexpr double LAT_UNITS_PER_DEGREE = 111130.4905;
constexpr double LON_UNITS_PER_DEGREE = 781875270000.0;
constexpr double FEET_PER_METRE = 3.28084;
constexpr double NM_TOLERANCE = 1e-9;

constexpr uint32_t HEADING = 0x101fa;
constexpr uint32_t VERTICAL_SPEED = 0x101f4;
constexpr uint32_t ALTITUDE = 0x1024c;
constexpr uint32_t END_OF_ROUTE = 0x10106;

// The aircraft's cruising position in these tests: on the meridian of the
// route, well away from every waypoint.
constexpr double AWAY_LAT = 46.0;
constexpr double ROUTE_LON_EAST = 238.0;   // 122 W
constexpr double ROUTE_LON = ROUTE_LON_EAST - 360.0;

// Where doubles are computed as doubles (not with the extra precision of the
// x87 unit), a metre value can be found whose product with the altitude scale
// is exactly `feet`, so that the band limits and the altitude window are met
// exactly. Returns false where the boundary cannot be met exactly.
bool exact_metres_for(double feet, double* metres) {
    if (FLT_EVAL_METHOD != 0) return false;
    double m = feet / FEET_PER_METRE;
    for (double toward : {0.0, 1e9}) {
        double c = m;
        for (int i = 0; i < 32; ++i, c = std::nextafter(c, toward)) {
            if (c * FEET_PER_METRE == feet) {
                *metres = c;
                return true;
            }
        }
    }
    ADD_FAILURE() << "no metre value gives exactly " << feet << " ft";
    return false;
}

struct Entry {
    const char* ident;
    double lat, lon;
    int alt;          // feet
};

// Departure, two waypoints, destination, all on one meridian.
constexpr Entry ROUTE[] = {
    {"KDEP", 47.0, ROUTE_LON, 0},
    {"WPA", 47.5, ROUTE_LON, 12000},
    {"WPB", 48.0, ROUTE_LON, 20000},
    {"KDST", 48.5, ROUTE_LON, 3000},
};
constexpr int DESTINATION = 3;

class Flight : public StubbedGauge {
protected:
    size_t seen = 0;   // key events already returned by frame()

    void SetUp() override {
        StubbedGauge::SetUp();
        for (int i = 0; i <= DESTINATION; ++i) {
            copy_text(fmc.route_ident[i], ROUTE[i].ident);
            fmc.route_lat[i] = ROUTE[i].lat;
            fmc.route_lon[i] = ROUTE[i].lon;
            fmc.route_alt[i] = ROUTE[i].alt;
            format_into(fmc.route_alt_text[i], "%d", ROUTE[i].alt);
        }
        fmc.route_count = DESTINATION;
        fmc.route_first = 1;
        fmc.route_active = 1;
        fmc.route_executed = 1;
        set(0x124, 100.0);   // capacities of the three tanks
        set(0x12a, 100.0);
        set(0x122, 100.0);
        set(0x3d, 250.0);    // airspeed, knots
        place(AWAY_LAT, ROUTE_LON_EAST, 11000.0);
    }

    void place(double lat, double lon_east, double feet) {
        set(0x47, lat * LAT_UNITS_PER_DEGREE);
        set(0x48, lon_east * LON_UNITS_PER_DEGREE);
        set(0x49, feet / FEET_PER_METRE);
    }
    // At an altitude that the gauge reads back as exactly `feet`; false (and
    // nowhere) where that cannot be done.
    bool place_exactly(double lat, double lon_east, double feet) {
        double metres = 0;
        if (!exact_metres_for(feet, &metres)) return false;
        place(lat, lon_east, feet);
        set(0x49, metres);
        return true;
    }
    void fuel_per_tank(double quantity) {   // of 100 in each
        set(0x12f, quantity);
        set(0x131, quantity);
        set(0x130, quantity);
    }

    // One frame with the clock's seconds at `seconds`; the key events it sent.
    std::vector<KeyEvent> frame(int seconds) {
        set(5, seconds);
        fmc_update();
        std::vector<KeyEvent> sent(stub.key_events.begin() + static_cast<long>(seen), stub.key_events.end());
        seen = stub.key_events.size();
        return sent;
    }
    // Times the leg computation read the aircraft's position so far.
    int legs_from_aircraft() const {
        int n = 0;
        for (const auto& c : stub.calls)
            if (c.slot == host::SLOT_READ_VARIABLE && c.first == &sim_vars[VAR_LEG_LATITUDE]) ++n;
        return n;
    }
};

std::vector<KeyEvent> only(const std::vector<KeyEvent>& events, uint32_t id) {
    std::vector<KeyEvent> out;
    for (const auto& e : events)
        if (e.id == id) out.push_back(e);
    return out;
}

// ---------------------------------------------------------------------------
// Sequencing

TEST_F(Flight, OnceASecondBlockRunsOnARiseOfTheSecondsInTheAir) {
    struct Case {
        int previous, now;   // clock seconds of two frames
        double feet;         // altitude over ground at 0 ft elevation
        bool runs;
    } cases[] = {
        {10, 11, 11000.0, true},
        {10, 10, 11000.0, false},
        {10, 14, 11000.0, true},    // a jump of several seconds: once
        {59, 0, 11000.0, false},    // the minute turning over
        {0, 59, 11000.0, true},
        {30, 29, 11000.0, false},
        {10, 11, 114.0, true},      // 114 x 3.281 / 3.28084 - 13 = 101 ft above ground
        {10, 11, 112.0, false},     // 99 ft above ground
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.previous << " -> " << c.now << " at " << c.feet << " ft");
        place(AWAY_LAT, ROUTE_LON_EAST, c.feet);
        frame(c.previous);
        int toggle = fmc.line_redraw_toggle[1];
        int legs = legs_from_aircraft();
        fmc.passed_index = -1;
        frame(c.now);
        EXPECT_EQ(legs_from_aircraft() - legs, c.runs ? 1 : 0);
        EXPECT_EQ(fmc.line_redraw_toggle[1], c.runs ? toggle ^ 1 : toggle);
        EXPECT_EQ(fmc.passed_index, c.runs ? 0 : -1);   // route_first - 1
        EXPECT_EQ(fmc.last_clock_seconds, c.now);
    }
}

TEST_F(Flight, WaypointWithinHalfAMileIsPassed) {
    // Positions north of the aircraft on its meridian: 0.499 and 0.501 nm.
    const double aircraft_lat = AWAY_LAT;
    struct Case {
        double miles;
        bool passed;
    } cases[] = {{0.499, true}, {0.501, false}, {0.2, true}, {3.0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.miles);
        SetUp();
        seen = 0;
        stub.key_events.clear();
        double wpt_lat = aircraft_lat + c.miles / 60.0;
        double start_lat = aircraft_lat * LAT_UNITS_PER_DEGREE / LAT_UNITS_PER_DEGREE;
        double start_lon = ROUTE_LON_EAST * LON_UNITS_PER_DEGREE / LON_UNITS_PER_DEGREE;
        double expected = leg_geometry(start_lat, start_lon, wpt_lat, ROUTE_LON).distance;
        ASSERT_EQ(expected <= 0.5, c.passed) << expected;
        fmc.route_lat[1] = wpt_lat;
        place(aircraft_lat, ROUTE_LON_EAST, 11000.0);
        set(6, 14);
        set(7, 5);
        frame(0);
        int toggles[LINE_PAIRS];
        memcpy(toggles, fmc.line_redraw_toggle, sizeof toggles);
        fmc.descent_started = 1;
        auto events = frame(1);
        EXPECT_EQ(fmc.route_first, c.passed ? 2 : 1);
        EXPECT_EQ(fmc.passed_index, c.passed ? 1 : 0);
        EXPECT_EQ(fmc.descent_started, c.passed ? 0 : 1);
        EXPECT_EQ(fmc.line_redraw_toggle[2], toggles[2] ^ (c.passed ? 1 : 0));
        EXPECT_EQ(fmc.line_redraw_toggle[3], toggles[3] ^ (c.passed ? 1 : 0));
        EXPECT_EQ(fmc.line_redraw_toggle[1], toggles[1] ^ 1);
        EXPECT_TRUE(only(events, END_OF_ROUTE).empty());
        if (c.passed) {
            // The new active leg is measured from the aircraft, and PROGRESS
            // records the passing time.
            double to_b = leg_geometry(start_lat, start_lon, ROUTE[2].lat, ROUTE_LON).distance;
            EXPECT_NEAR(fmc.route_dist[2], to_b, NM_TOLERANCE);
            EXPECT_STREQ(fmc.progress_from, "WPA");
            EXPECT_STREQ(fmc.progress_to, "WPB");
            EXPECT_STREQ(fmc.progress_ata, "1405z");
        } else {
            EXPECT_NEAR(fmc.route_dist[1], expected, NM_TOLERANCE);
        }
    }
}

TEST_F(Flight, WaypointExactlyHalfAMileAwayIsPassed) {
    // A waypoint placed (by search) where the leg from the aircraft at 47 N
    // 122.5 W measures exactly 0.5 nm with this trigonometry.
    const double wpt_lat = 47.005089998999999, wpt_lon = -122.50967527659255;
    const double aircraft_lon_east = 237.5;
    double lat = 47.0 * LAT_UNITS_PER_DEGREE / LAT_UNITS_PER_DEGREE;
    double lon = aircraft_lon_east * LON_UNITS_PER_DEGREE / LON_UNITS_PER_DEGREE;
    if (leg_geometry(lat, lon, wpt_lat, wpt_lon).distance != 0.5)
        GTEST_SKIP() << "the leg does not measure exactly 0.5 nm on this platform";
    fmc.route_lat[1] = wpt_lat;
    fmc.route_lon[1] = wpt_lon;
    place(47.0, aircraft_lon_east, 11000.0);
    frame(0);
    frame(1);
    EXPECT_EQ(fmc.route_dist[1], 0.5);
    EXPECT_EQ(fmc.route_first, 2);
}

TEST_F(Flight, PassingTheDestinationEndsTheRouteOnce) {
    fmc.route_first = DESTINATION;
    fmc.passed_index = DESTINATION - 1;
    place(ROUTE[DESTINATION].lat, ROUTE_LON_EAST, 4000.0);
    frame(0);
    int legs = legs_from_aircraft();
    auto events = frame(1);

    // The end event is the frame's only event: guidance stops at once.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], (KeyEvent{END_OF_ROUTE, 0}));
    EXPECT_EQ(fmc.route_active, 0);
    EXPECT_EQ(fmc.route_executed, 1);   // the EXEC light stays lit
    EXPECT_EQ(fmc.route_first, DESTINATION + 1);
    EXPECT_EQ(fmc.passed_index, DESTINATION);
    EXPECT_EQ(legs_from_aircraft() - legs, 1);   // no leg to a next entry

    // Later seconds measure nothing and send nothing; the entry beyond the
    // destination stays empty.
    for (int s = 2; s < 6; ++s) EXPECT_TRUE(frame(s).empty());
    EXPECT_EQ(legs_from_aircraft() - legs, 1);
    EXPECT_STREQ(fmc.route_ident[DESTINATION + 1], "");
    EXPECT_EQ(fmc.route_dist[DESTINATION + 1], 0.0);
    EXPECT_EQ(fmc.route_leg_time[DESTINATION + 1], 0);
}

TEST_F(Flight, ActiveEntryBeyondTheDestinationIsNotFlown) {
    struct Case {
        int route_count, route_first;
    } cases[] = {
        {3, 5},     // deletions left the active entry behind the destination
        {52, 53},   // passed the destination of a full-length route
        {53, 54},   // the same with every entry of the table in use
        {53, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.route_count << "/" << c.route_first);
        SetUp();
        fmc.route_count = c.route_count;
        fmc.route_first = c.route_first;
        fmc.passed_index = 1;
        int toggles[LINE_PAIRS];
        memcpy(toggles, fmc.line_redraw_toggle, sizeof toggles);
        frame(0);
        int legs = legs_from_aircraft();
        EXPECT_TRUE(frame(1).empty());
        EXPECT_EQ(legs_from_aircraft(), legs);
        EXPECT_EQ(fmc.route_first, c.route_first);
        EXPECT_EQ(fmc.passed_index, c.route_first - 1);
        EXPECT_EQ(fmc.line_redraw_toggle[1], toggles[1] ^ 1);
        EXPECT_EQ(fmc.line_redraw_toggle[2], toggles[2]);
        for (int i = c.route_count + 1; i < MAX_ROUTE_ENTRIES; ++i) {
            EXPECT_EQ(fmc.route_dist[i], 0.0) << i;
            EXPECT_STREQ(fmc.route_course_text[i], "") << i;
        }
    }
}

// ---------------------------------------------------------------------------
// Guidance

TEST_F(Flight, HeadingTruncatesThenTurnsNegativeCoursesByAFullCircle) {
    struct Case {
        double course;
        int32_t heading;
    } cases[] = {
        {-129.3, 231}, {-0.4, 0}, {0.4, 0}, {359.9, 359}, {-359.9, 1},
        {90.0, 90}, {365.7, 5}, {-370.2, 350},
    };
    frame(0);
    for (const auto& c : cases) {
        fmc.route_course[1] = c.course;
        auto events = only(frame(0), HEADING);
        ASSERT_EQ(events.size(), 1u) << c.course;
        EXPECT_EQ(events[0].value, c.heading) << c.course;
    }
}

TEST_F(Flight, NoGuidanceOnTheGroundOrWithoutAnExecutedRoute) {
    struct Case {
        int active;
        double feet;
    } cases[] = {{0, 11000.0}, {1, 50.0}};
    for (const auto& c : cases) {
        fmc.route_active = c.active;
        place(AWAY_LAT, ROUTE_LON_EAST, c.feet);
        EXPECT_TRUE(frame(0).empty()) << c.active << " " << c.feet;
    }
}

TEST_F(Flight, ClimbRateByAltitudeBandAndLoad) {
    struct Case {
        double feet;
        double fuel;         // in each tank of 100
        int band;
        int32_t rate;        // ft/min
        bool limit;          // exactly on a band limit
    } cases[] = {
        {14999.0, 50, 1, 3000, false}, {15000.0, 50, 2, 2500, true},  {24999.0, 50, 2, 2500, false},
        {25000.0, 50, 3, 2000, true},  {29999.0, 50, 3, 2000, false}, {30000.0, 50, 4, 1500, true},
        {14999.0, 66, 1, 2500, false}, {15000.0, 66, 2, 1800, true},  {25000.0, 66, 3, 1500, true},
        {30000.0, 66, 4, 1000, true},  {31000.0, 66, 4, 1000, false},
        {14999.0, 65, 1, 3000, false},  // exactly 65 %: light
    };
    fmc.route_alt[1] = 40000;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.feet << " ft, fuel " << c.fuel);
        fmc.vs_band = 0;
        fuel_per_tank(c.fuel);
        if (c.limit) {
            if (!place_exactly(AWAY_LAT, ROUTE_LON_EAST, c.feet)) continue;   // no exact limit here
        } else {
            place(AWAY_LAT, ROUTE_LON_EAST, c.feet);
        }
        auto events = frame(0);
        ASSERT_EQ(events.size(), 3u);
        EXPECT_EQ(events[0].id, HEADING);
        EXPECT_EQ(events[1], (KeyEvent{VERTICAL_SPEED, c.rate}));
        EXPECT_EQ(events[2], (KeyEvent{ALTITUDE, 40000}));
        EXPECT_EQ(fmc.vs_band, c.band);
        EXPECT_EQ(fmc.heavy_load, c.fuel > 65 ? 1 : 0);
    }
}

TEST_F(Flight, VerticalSpeedOnlyWhenTheBandChanges) {
    fmc.route_alt[1] = 28000;
    // Limits are met exactly where the arithmetic allows it, else the step
    // is taken a foot to the side that gives the same answer.
    const struct {
        double feet;
        double otherwise;
        bool vertical_speed;
    } climb[] = {{10100.0, 10100.0, true},  {12100.0, 12100.0, false}, {14999.0, 14999.0, false},
                 {15000.0, 15001.0, true},  {24999.0, 24999.0, false}, {25000.0, 25001.0, true},
                 {28100.0, 28099.0, false}};   // target + 100 ft: still a climb
    for (const auto& step : climb) {
        if (!place_exactly(AWAY_LAT, ROUTE_LON_EAST, step.feet)) place(AWAY_LAT, ROUTE_LON_EAST, step.otherwise);
        auto events = frame(0);
        EXPECT_EQ(only(events, HEADING).size(), 1u) << step.feet;
        EXPECT_EQ(only(events, VERTICAL_SPEED).size(), step.vertical_speed ? 1u : 0u) << step.feet;
        EXPECT_EQ(only(events, ALTITUDE), (std::vector<KeyEvent>{{ALTITUDE, 28000}})) << step.feet;
    }
}

TEST_F(Flight, DescentHoldsThePreviousAltitudeUntilTheTopOfDescent) {
    // Aircraft above the active entry's altitude + 100 ft. need = drop x 10 /
    // 2000 tenths of a minute; to go = leg time in tenths of a minute.
    struct Case {
        int previous, target;   // feet
        int leg_time;           // hhmm to the active entry
        double feet;            // aircraft altitude
        bool starts;            // in the first descent frame
    } cases[] = {
        {20000, 10000, 5, 20000.0, true},     // need 50 = to go 50
        {20000, 10000, 6, 20000.0, false},    // need 50 < to go 60
        {20000, 10000, 100, 20000.0, false},  // one hour to go
        {21000, 10000, 5, 20000.0, true},     // need 55 > 50
        {20000, 10000, 0, 20000.0, true},     // no time left at all
        {9999, 10000, 100, 20000.0, true},    // previous below the target
        {8000, 10000, 2359, 10101.0, true},   // just above the window
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.previous << " -> " << c.target << " leg " << c.leg_time);
        SetUp();
        fmc.route_first = 2;
        fmc.passed_index = 1;
        fmc.route_alt[1] = c.previous;
        fmc.route_alt[2] = c.target;
        fmc.route_leg_time[2] = c.leg_time;
        place(AWAY_LAT, ROUTE_LON_EAST, c.feet);

        auto first = frame(0);
        ASSERT_EQ(first.size(), 3u);
        EXPECT_EQ(first[1], (KeyEvent{VERTICAL_SPEED, -2000}));
        EXPECT_EQ(first[2], (KeyEvent{ALTITUDE, c.previous}));
        EXPECT_EQ(fmc.vs_band, 5);
        EXPECT_EQ(fmc.descent_started, c.starts ? 1 : 0);

        // From the next frame on: the active entry's altitude once started,
        // and no repeated vertical speed.
        auto next = frame(0);
        ASSERT_EQ(next.size(), 2u);
        EXPECT_EQ(next[1], (KeyEvent{ALTITUDE, c.starts ? c.target : c.previous}));
    }
}

TEST_F(Flight, TopOfDescentFollowsTheLegTimeFromTheAircraft) {
    // Descending from WPA (12000 ft) to WPB at 2000 ft: need 50 tenths. At
    // 250 kt and 12000 ft the estimate is 250 x 1.1655 kt; the leg time from
    // the aircraft drops to 5 minutes inside 29.1 nm or so.
    fmc.route_first = 2;
    fmc.passed_index = 1;
    fmc.route_alt[2] = 2000;
    struct Step {
        double miles_to_go;
        int seconds;
        bool started;
    } steps[] = {{40.0, 1, false}, {30.0, 2, false}, {28.0, 3, true}};
    for (const auto& s : steps) {
        place(ROUTE[2].lat - s.miles_to_go / 60.0, ROUTE_LON_EAST, 12000.0);
        auto events = frame(s.seconds);
        EXPECT_EQ(fmc.descent_started, s.started ? 1 : 0) << s.miles_to_go << " leg time " << fmc.route_leg_time[2];
        EXPECT_EQ(only(events, ALTITUDE), (std::vector<KeyEvent>{{ALTITUDE, 12000}})) << s.miles_to_go;
    }
    EXPECT_EQ(only(frame(3), ALTITUDE), (std::vector<KeyEvent>{{ALTITUDE, 2000}}));
}

TEST_F(Flight, PassingAWaypointCommandsTheNewLegAfresh) {
    // In descent to WPA from a started descent; passing WPA makes WPB (above)
    // a climb whose vertical speed is sent in the same frame.
    fmc.route_alt[0] = 14000;
    fmc.route_alt[1] = 6000;
    fmc.route_alt[2] = 6000;
    place(AWAY_LAT, ROUTE_LON_EAST, 9000.0);
    frame(0);
    frame(0);
    ASSERT_EQ(fmc.vs_band, 5);
    ASSERT_EQ(fmc.descent_started, 1);

    place(ROUTE[1].lat, ROUTE_LON_EAST, 6000.0);
    auto events = frame(1);
    EXPECT_EQ(fmc.route_first, 2);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0], (KeyEvent{HEADING, 0}));   // due north
    EXPECT_EQ(events[1], (KeyEvent{VERTICAL_SPEED, 3000}));
    EXPECT_EQ(events[2], (KeyEvent{ALTITUDE, 6000}));
    EXPECT_EQ(fmc.vs_band, 1);
    EXPECT_EQ(fmc.descent_started, 0);
}

} // namespace
