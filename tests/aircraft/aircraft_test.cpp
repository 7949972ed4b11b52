// The panel host's simulated aircraft: autopilot response to the gauges' key
// events, motion over the ground with wind and variation, the variables it
// writes in the simulator's scales, engines and flaps by phase, fuel burn,
// the clock, pause and reset, the track and the flight log.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <sstream>
#include <string>

#include "panelhost/aircraft/aircraft.h"
#include "panelhost/core/variables.h"

using namespace panelhost;

namespace {

constexpr double PI = 3.141592653589793;
constexpr double DEG = PI / 180.0;
constexpr double HEADING_TOLERANCE = 1e-6;
constexpr double FEET_TOLERANCE = 1.0;
constexpr double NM_TOLERANCE = 0.05;

// True airspeed factor of the standard atmosphere, written out here from the
// density ratio (1 - 6.87559e-6 h)^4.2559 below the tropopause.
double tas_factor(double feet) { return 1.0 / std::sqrt(std::pow(1.0 - 6.87559e-6 * feet, 4.2559)); }

TEST(Aircraft, TurnsAtStandardRateTheShorterWayRound) {
    struct Case {
        double start, command;   // magnetic degrees
        double after_s;
        double heading;
    } cases[] = {
        {350.0, 20.0, 5.0, 5.0},      // right through north
        {350.0, 20.0, 10.0, 20.0},
        {350.0, 20.0, 60.0, 20.0},    // and holds it
        {20.0, 290.0, 10.0, 350.0},   // left, 90 degrees in 30 s
        {90.0, 270.0, 30.0, 180.0},   // exactly opposite: a full-rate turn to the right
        {100.0, 100.0, 30.0, 100.0},
    };
    for (const auto& c : cases) {
        Aircraft a;
        a.place_airborne(47.0, -122.0, 10000.0, c.start, 250.0);
        a.key_event(key::HEADING, static_cast<int32_t>(c.command));
        a.advance_simulated(c.after_s);
        double off = std::remainder(a.state().heading_mag_deg - c.heading, 360.0);
        EXPECT_NEAR(off, 0.0, HEADING_TOLERANCE) << c.start << " -> " << c.command << " after " << c.after_s;
    }
}

TEST(Aircraft, VerticalSpeedHeldUntilTheAltitudeIsCaptured) {
    Aircraft a;
    a.place_airborne(47.0, -122.0, 10000.0, 0.0, 250.0);
    a.advance_simulated(60.0);
    EXPECT_NEAR(a.state().altitude_ft, 10000.0, 1e-9);   // holds before any command

    a.key_event(key::VERTICAL_SPEED, 2000);
    a.key_event(key::ALTITUDE, 12000);
    a.advance_simulated(30.0);
    EXPECT_NEAR(a.state().altitude_ft, 11000.0, FEET_TOLERANCE);
    EXPECT_NEAR(a.state().vertical_speed_fpm, 2000.0, 1e-9);
    EXPECT_EQ(a.state().phase, FlightPhase::Climb);
    a.advance_simulated(120.0);
    EXPECT_EQ(a.state().altitude_ft, 12000.0);
    EXPECT_EQ(a.state().vertical_speed_fpm, 0.0);
    EXPECT_EQ(a.state().phase, FlightPhase::Cruise);

    // The rate's size is flown towards the selected altitude, below as well.
    a.key_event(key::ALTITUDE, 11000);
    a.advance_simulated(15.0);
    EXPECT_NEAR(a.state().altitude_ft, 11500.0, FEET_TOLERANCE);
    EXPECT_EQ(a.state().phase, FlightPhase::Descent);

    // A rate of 0 holds the altitude whatever is selected.
    a.key_event(key::VERTICAL_SPEED, 0);
    double held = a.state().altitude_ft;
    a.advance_simulated(30.0);
    EXPECT_EQ(a.state().altitude_ft, held);
}

TEST(Aircraft, MovesWithTrueAirspeedAndWindDrift) {
    struct Case {
        double feet, heading_true, wind_from, wind_kt;
    } cases[] = {
        {10.0, 90.0, 0.0, 0.0},
        {10000.0, 0.0, 0.0, 0.0},
        {10.0, 90.0, 0.0, 50.0},      // wind from the north: drift to the south
        {20000.0, 225.0, 270.0, 80.0},
    };
    const double lat0 = 10.0, lon0 = 20.0, ias = 250.0, minutes = 6.0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.feet << " ft, heading " << c.heading_true << ", wind " << c.wind_from
                                        << "/" << c.wind_kt);
        Aircraft a;
        a.settings().wind_from_deg = c.wind_from;
        a.settings().wind_speed_kt = c.wind_kt;
        a.place_airborne(lat0, lon0, c.feet, c.heading_true, ias);
        a.advance_simulated(minutes * 60.0);

        double tas = ias * tas_factor(c.feet);
        double north = tas * std::cos(c.heading_true * DEG) - c.wind_kt * std::cos(c.wind_from * DEG);
        double east = tas * std::sin(c.heading_true * DEG) - c.wind_kt * std::sin(c.wind_from * DEG);
        EXPECT_NEAR(a.state().true_airspeed_kt, tas, 1e-6);
        EXPECT_NEAR(a.state().ground_speed_kt, std::hypot(north, east), 1e-6);
        double track = std::fmod(std::atan2(east, north) / DEG + 360.0, 360.0);
        EXPECT_NEAR(a.state().track_true_deg, track, 1e-6);
        // Over six minutes the ground vector covers a tenth of an hour.
        double dlat_nm = (a.state().lat_deg - lat0) * 60.0;
        double dlon_nm = (a.state().lon_deg - lon0) * 60.0 * std::cos(0.5 * (lat0 + a.state().lat_deg) * DEG);
        EXPECT_NEAR(dlat_nm, north * minutes / 60.0, NM_TOLERANCE);
        EXPECT_NEAR(dlon_nm, east * minutes / 60.0, NM_TOLERANCE);
        EXPECT_NEAR(a.distance_to_nm(lat0, lon0), std::hypot(north, east) * minutes / 60.0, NM_TOLERANCE);
    }
}

TEST(Aircraft, HeadingsAreMagneticOverTrue) {
    Aircraft a;
    a.settings().magnetic_variation_deg = 15.0;   // east
    a.place_airborne(47.0, -122.0, 10000.0, 100.0, 250.0);
    EXPECT_NEAR(a.state().heading_true_deg, 115.0, HEADING_TOLERANCE);
    a.key_event(key::HEADING, 10);
    a.advance_simulated(60.0);
    EXPECT_NEAR(a.state().heading_mag_deg, 10.0, HEADING_TOLERANCE);
    EXPECT_NEAR(a.state().heading_true_deg, 25.0, HEADING_TOLERANCE);
    EXPECT_NEAR(a.state().track_true_deg, 25.0, HEADING_TOLERANCE);   // no wind
}

TEST(Aircraft, WritesEveryVariableInTheSimulatorsScales) {
    Aircraft a;
    a.settings().magnetic_variation_deg = -15.0;
    a.settings().ground_elevation_ft = 500.0;
    a.settings().wind_from_deg = 270.0;
    a.settings().wind_speed_kt = 35.0;
    a.settings().time_rate = 16.0;
    a.set_fuel(std::array<double, 3>{1000.0, 1100.0, 0.0}.data());
    a.set_clock(23, 59, 50);
    a.place_on_ground(47.5, -122.3, 160.0);
    a.advance(15.0 / 16.0);   // 15 simulated seconds at rate 16

    VariableStore v;
    a.write_variables(v);
    struct Case {
        int32_t id;
        double raw;
        double tolerance;
    } cases[] = {
        {0x47, 47.5 * 111130.4905, 1e-6},
        {0x48, (360.0 - 122.3) * 781875270000.0, 1.0},
        {0x49, 500.0 / 3.28084, 1e-9},
        {2, 500.0 / 3.28084 * 256.0, 1e-6},
        {0x52, 345.0, 1e-9},
        {6, 0, 0}, {7, 0, 0}, {5, 5, 0},      // 23:59:50 + 15 s
        {0x150, 16.0, 0},
        {0x157, 35.0, 0}, {0x158, 270.0, 0},
        {0x3d, 0.0, 0},                       // parked
        {0x12f, 1000.0, 1.0}, {0x131, 1100.0, 1.0}, {0x130, 0.0, 0},
        {0x124, 2050.0, 0}, {0x12a, 2050.0, 0}, {0x122, 2180.0, 0},
        {0x132, 6.7, 0},
        {0x88, 19.5 * 163.84, 1e-6}, {0xab, 19.5 * 163.84, 1e-6},
        {0x87, 58.5 * 163.84, 1e-6}, {0xaa, 58.5 * 163.84, 1e-6},
        {0x90, 390.0 * 19.05, 1e-6}, {0xb3, 390.0 * 19.05, 1e-6},
        {0x8a, 650.0, 1e-9}, {0xad, 650.0, 1e-9},
        {0x143, 1.0, 0},
        {0x148, 0.0, 0},                      // flaps up at the gate
    };
    for (const auto& c : cases) EXPECT_NEAR(v.get(c.id), c.raw, c.tolerance) << std::hex << c.id;
}

TEST(Aircraft, EnginesAndFlapsFollowThePhaseOfFlight) {
    Aircraft a;
    a.place_airborne(47.0, -122.0, 1000.0, 0.0, 180.0);
    EXPECT_EQ(a.state().flaps_handle, 8192.0);
    a.key_event(key::VERTICAL_SPEED, 3000);
    a.key_event(key::ALTITUDE, 31000);
    a.advance_simulated(30.0);                    // 2500 ft: flaps half way in
    EXPECT_NEAR(a.state().flaps_handle, 8192.0 * (3500.0 - 2500.0) / 2000.0, 1.0);
    EXPECT_EQ(a.state().phase, FlightPhase::Climb);
    EXPECT_GT(a.state().engine.n1_pct, 90.0);
    EXPECT_GT(a.state().engine.egt_c, 740.0);
    double climb_flow = a.state().engine.fuel_flow_lb_h;

    a.advance_simulated(15 * 60.0);               // level at 31000
    EXPECT_EQ(a.state().phase, FlightPhase::Cruise);
    EXPECT_EQ(a.state().flaps_handle, 0.0);
    EXPECT_NEAR(a.state().engine.n1_pct, 82.0, 0.1);
    EXPECT_LT(a.state().engine.fuel_flow_lb_h, climb_flow);

    a.key_event(key::VERTICAL_SPEED, -2000);
    a.key_event(key::ALTITUDE, 10000);
    a.advance_simulated(60.0);
    EXPECT_EQ(a.state().phase, FlightPhase::Descent);
    EXPECT_LT(a.state().engine.n1_pct, 30.0);
    EXPECT_FALSE(a.state().parked);
}

TEST(Aircraft, BurnsTheCentreTankFirst) {
    Aircraft a;
    a.set_fuel(std::array<double, 3>{1000.0, 1000.0, 10.0}.data());
    a.place_airborne(47.0, -122.0, 10.0, 0.0, 250.0);   // sea level cruise: 3600 lb/h an engine
    a.advance_simulated(3600.0);
    const auto& f = a.state().fuel_gal;
    double burnt = 2 * 3600.0 / 6.7;                    // gallons in the hour
    EXPECT_EQ(f[2], 0.0);
    EXPECT_NEAR(f[0], 1000.0 - (burnt - 10.0) / 2, 0.5);
    EXPECT_EQ(f[0], f[1]);
}

TEST(Aircraft, OnlyAutopilotCommandsInTheAirAreActedOn) {
    Aircraft a;
    EXPECT_FALSE(a.key_event(key::HEADING, 90));        // parked
    a.place_airborne(47.0, -122.0, 10000.0, 0.0, 250.0);
    EXPECT_TRUE(a.key_event(key::HEADING, 90));
    EXPECT_TRUE(a.key_event(key::VERTICAL_SPEED, -2000));
    EXPECT_TRUE(a.key_event(key::ALTITUDE, 5000));
    EXPECT_FALSE(a.key_event(key::END_OF_ROUTE, 0));
    EXPECT_FALSE(a.key_event(0x10174, 0));
    ASSERT_EQ(a.events().size(), 5u);   // the placement cleared the one heard on the ground
    EXPECT_EQ(a.events()[3].id, key::END_OF_ROUTE);
    EXPECT_FALSE(a.events()[3].acted);
    EXPECT_EQ(a.state().selected_heading_mag_deg, 90.0);
    EXPECT_EQ(a.state().selected_altitude_ft, 5000.0);
}

TEST(Aircraft, ReachingTheGroundEndsTheFlight) {
    Aircraft a;
    a.settings().ground_elevation_ft = 400.0;
    a.place_airborne(47.0, -122.0, 1000.0, 0.0, 150.0);
    a.key_event(key::VERTICAL_SPEED, -1000);
    a.key_event(key::ALTITUDE, 0);
    a.advance_simulated(120.0);
    EXPECT_TRUE(a.state().on_ground);
    EXPECT_EQ(a.state().phase, FlightPhase::Landed);
    EXPECT_EQ(a.state().altitude_ft, 400.0);
    double lat = a.state().lat_deg;
    a.advance_simulated(60.0);
    EXPECT_EQ(a.state().lat_deg, lat);
}

TEST(Aircraft, PauseStopsTimeAndResetReturnsToThePlacement) {
    Aircraft a;
    a.set_clock(10, 0, 0);
    a.place_airborne(47.0, -122.0, 10000.0, 90.0, 250.0);
    a.key_event(key::HEADING, 180);
    a.advance_simulated(100.0);
    a.set_paused(true);
    AircraftState before = a.state();
    a.advance(10.0);
    EXPECT_EQ(a.state().time_s, before.time_s);
    EXPECT_EQ(a.state().lat_deg, before.lat_deg);
    a.set_paused(false);

    a.reset();
    EXPECT_EQ(a.state().time_s, 0.0);
    EXPECT_EQ(a.state().lat_deg, 47.0);
    EXPECT_EQ(a.state().heading_mag_deg, 90.0);
    EXPECT_EQ(a.state().selected_heading_mag_deg, 90.0);
    EXPECT_TRUE(a.events().empty());
    EXPECT_EQ(a.track().size(), 1u);
    EXPECT_NEAR(a.clock_seconds_of_day(), 10 * 3600.0 + 100.0, 1e-6);   // the clock ran on
}

TEST(Aircraft, TrackKeepsTheWholeFlightWithinItsLimit) {
    Aircraft a;
    a.place_airborne(0.0, 0.0, 30000.0, 90.0, 250.0);
    const double hours = 30.0;   // beyond the limit at the first interval
    a.advance_simulated(hours * 3600.0);
    const auto& t = a.track();
    EXPECT_LE(t.size(), Aircraft::TRACK_LIMIT);
    EXPECT_GT(t.size(), Aircraft::TRACK_LIMIT / 4);
    EXPECT_EQ(t.front().time_s, 0.0);
    EXPECT_GT(t.back().time_s, hours * 3600.0 - 4 * Aircraft::TRACK_INTERVAL_S);
    for (size_t i = 1; i < t.size(); ++i) ASSERT_GT(t[i].time_s, t[i - 1].time_s) << i;
}

TEST(Aircraft, FlightLogHasARowPerIntervalAndPerEvent) {
    Aircraft a;
    a.set_clock(14, 5, 0);
    a.place_airborne(47.25, -122.5, 8000.0, 90.0, 250.0);
    std::ostringstream log;
    a.log_to(&log, 10.0);
    a.advance_simulated(20.0);
    a.key_event(key::END_OF_ROUTE, 0);
    a.log_to(nullptr);
    a.advance_simulated(20.0);

    std::istringstream in(log.str());
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(in, line)) lines.push_back(line);
    ASSERT_EQ(lines.size(), 5u);   // header, rows at 0, 10 and 20 s, the event
    EXPECT_EQ(lines[0],
              "time_s,clock,lat_deg,lon_deg,altitude_ft,heading_mag_deg,vertical_speed_fpm,ground_speed_kt,phase,"
              "event_id,event_value");
    EXPECT_EQ(lines[1].substr(0, 45), "0.00,14:05:00,47.250000,-122.500000,8000.0,90");
    EXPECT_EQ(lines[1].substr(lines[1].size() - 9), ",Cruise,,");
    EXPECT_EQ(lines[2].substr(0, 14), "10.00,14:05:10");
    EXPECT_EQ(lines[4].substr(0, 14), "20.00,14:05:20");
    EXPECT_EQ(lines[4].substr(lines[4].size() - 16), "Cruise,0x10106,0");
}

} // namespace
