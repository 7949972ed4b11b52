// The FlightGear link without FlightGear: the state line and its protocol
// file, the conversion into the gauges' variables, the autopilot commands
// with the aircraft's limits, and the link against a fake FlightGear (a
// property server on TCP and a state sender on UDP) through start-up,
// commands, loss and return of the state.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "panelhost/core/variables.h"
#include "panelhost/flightgear/flightgear.h"
#include "tests/flightgear/fake_flightgear.h"

using namespace panelhost;
using namespace panelhost::flightgear;
using namespace flightgear_test;

namespace {

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(FlightGearProtocol, TheFileListsEveryValueOfTheLineInOrder) {
    std::string xml = protocol_xml();
    size_t values = count_of(FLIGHTGEAR_LINE, ",") + 1;
    EXPECT_EQ(count_of(xml, "<chunk>"), values);
    EXPECT_LT(xml.find("/sim/time/elapsed-sec"), xml.find("/sim/time/utc/day-seconds"));
    EXPECT_LT(xml.find("/position/latitude-deg"), xml.find("/position/longitude-deg"));
    EXPECT_NE(xml.find("<line_separator>newline</line_separator>"), std::string::npos);
}

TEST(FlightGearProtocol, ReadsALineAsFlightGearSendsIt) {
    Sample s;
    ASSERT_TRUE(parse_sample(FLIGHTGEAR_LINE + "\n", &s));
    EXPECT_DOUBLE_EQ(s.elapsed_s, 31.617);
    EXPECT_DOUBLE_EQ(s.clock_s, 83356);
    EXPECT_DOUBLE_EQ(s.speed_up, 8);
    EXPECT_DOUBLE_EQ(s.lat_deg, 21.3018608);
    EXPECT_DOUBLE_EQ(s.lon_deg, -157.8898926);
    EXPECT_DOUBLE_EQ(s.altitude_ft, 2451.8);
    EXPECT_DOUBLE_EQ(s.heading_mag_deg, 356.04);
    EXPECT_DOUBLE_EQ(s.vertical_speed_fps, 2.978);
    EXPECT_FALSE(s.on_ground);
    EXPECT_DOUBLE_EQ(s.magnetic_variation_deg, 9.49);
    EXPECT_DOUBLE_EQ(s.fuel_right_gal, 5.25);
    EXPECT_DOUBLE_EQ(s.capacity_right_gal, 21.0);
    EXPECT_EQ(s.n1_pct, 0.0);   // empty: the engine has none
    EXPECT_DOUBLE_EQ(s.egt_degf, 1365.1);
    EXPECT_DOUBLE_EQ(s.throttle, 0.75);
    EXPECT_DOUBLE_EQ(s.flaps_norm, 1.0);
    EXPECT_DOUBLE_EQ(s.ap_true_heading_deg, 6.5);
}

TEST(FlightGearProtocol, RefusesWhatIsNotALineOfOurs) {
    std::string no_last = FLIGHTGEAR_LINE.substr(0, FLIGHTGEAR_LINE.rfind(','));
    std::string bad_number = FLIGHTGEAR_LINE;
    bad_number.replace(bad_number.find("2451.8"), 6, "24x1.8");
    const std::string cases[] = {
        "",
        no_last,                                  // a value short
        FLIGHTGEAR_LINE + ",1",                   // one too many
        bad_number,
        "nan" + FLIGHTGEAR_LINE.substr(FLIGHTGEAR_LINE.find(',')),
        std::string(3000, '1'),                   // longer than any line of ours
    };
    for (const std::string& line : cases) {
        Sample s;
        s.lat_deg = 99;
        EXPECT_FALSE(parse_sample(line, &s)) << line.substr(0, 60);
        EXPECT_EQ(s.lat_deg, 99) << "a refused line leaves the sample alone";
    }
}

TEST(FlightGearProtocol, StateArrivesInTheGaugesUnits) {
    Sample s;
    ASSERT_TRUE(parse_sample(FLIGHTGEAR_LINE, &s));
    s.flaps_norm = 0.5;
    Converted c = to_aircraft(s, 20.0);
    Aircraft aircraft;
    aircraft.follow(c.state, c.world, c.clock_s);
    VariableStore v;
    aircraft.write_variables(v);

    EXPECT_NEAR(aircraft.state().time_s, 11.617, 1e-9);
    EXPECT_NEAR(aircraft.state().vertical_speed_fpm, 2.978 * 60, 1e-9);
    EXPECT_NEAR(v.latitude_deg(), 21.3018608, 1e-9);
    EXPECT_NEAR(v.longitude_deg(), 360 - 157.8898926, 1e-9);
    EXPECT_NEAR(v.altitude_ft(), 2451.8, 0.01);
    EXPECT_NEAR(v.get(var::MAGNETIC_VARIATION), 9.49, 1e-9);
    EXPECT_EQ(v.get(var::CLOCK_HOURS), 23);   // 83356 s: 23:09:16
    EXPECT_EQ(v.get(var::CLOCK_MINUTES), 9);
    EXPECT_EQ(v.get(var::CLOCK_SECONDS), 16);
    EXPECT_EQ(v.get(var::RATE), 8);
    EXPECT_NEAR(v.get(var::WIND_DIRECTION), 174.3, 1e-9);
    EXPECT_NEAR(v.get(var::FUEL_QUANTITY_1), 5.35, 1e-9);
    EXPECT_NEAR(v.get(var::FUEL_CAPACITY_2), 21.0, 1e-9);
    EXPECT_EQ(v.get(var::FUEL_QUANTITY_3), 0);
    EXPECT_NEAR(v.get(var::FUEL_WEIGHT_FACTOR), 6.02, 1e-9);
    EXPECT_EQ(v.get(var::N1_ENGINE1), 0);
    EXPECT_NEAR(v.get(var::EGT_ENGINE1), (1365.1 - 32) * 5 / 9 * EGT_UNITS_PER_DEGREE, 1e-6);
    EXPECT_NEAR(v.get(var::FUEL_FLOW_ENGINE2), 5.984 * 6.02, 1e-9);
    EXPECT_EQ(v.get(var::FLAPS_HANDLE), std::round(16383 * 0.5));
    EXPECT_EQ(v.get(var::PARKING_BRAKE), 0);   // set, but in the air

    s.on_ground = true;
    s.parking_brake = true;
    c = to_aircraft(s, 20.0);
    EXPECT_TRUE(c.state.parked);
    EXPECT_EQ(c.state.phase, FlightPhase::Parked);
}

// ---------------------------------------------------------------------------
// Autopilot

std::string value_of(const std::vector<PropertySet>& sets, const std::string& path) {
    for (const PropertySet& p : sets)
        if (p.path == path) return p.value;
    return "(not set)";
}

AircraftState selecting(double altitude_ft, double heading_mag, double vs_fpm, double target_ft,
                        double airspeed_kt = 95) {
    AircraftState s;
    s.airspeed_kt = airspeed_kt;
    s.altitude_ft = altitude_ft;
    s.selected_heading_mag_deg = heading_mag;
    s.selected_vertical_speed_fpm = vs_fpm;
    s.selected_altitude_ft = target_ft;
    return s;
}

TEST(FlightGearAutopilot, VerticalSpeedCutToTheAircraftThenAltitudeHold) {
    const AircraftProfile& c172 = *find_profile("c172p");
    struct Case {
        double altitude_ft, vs_fpm, target_ft, airspeed_kt;
        const char* mode;
        const char* vs;          // commanded, when in vertical-speed hold
        bool noted;
    } cases[] = {
        {2500, 3000, 3000, 95, "vertical-speed-hold", "500", true},     // climb cut to the c172p's
        {2500, 300, 3000, 95, "vertical-speed-hold", "300", false},     // within its reach
        {5000, -2000, 3000, 95, "vertical-speed-hold", "-800", true},   // descent cut, sign towards the target
        {5000, 2000, 3000, 95, "vertical-speed-hold", "-800", true},    // a rate's size only: down towards it
        {2950, 3000, 3000, 95, "altitude-hold", nullptr, false},        // captured
        {3080, -2000, 3000, 95, "altitude-hold", nullptr, false},
        {2500, 300, 3000, 70, "vertical-speed-hold", "0", false},       // slow: no climb
        {2500, 3000, 3000, 55, "vertical-speed-hold", "-400", true},    // too slow: down to gain speed
    };
    for (const Case& c : cases) {
        Autopilot ap(c172);
        auto sets = ap.update(selecting(c.altitude_ft, 90, c.vs_fpm, c.target_ft, c.airspeed_kt), 0);
        SCOPED_TRACE(std::to_string(c.altitude_ft) + " ft, " + std::to_string(c.vs_fpm) + " fpm");
        EXPECT_EQ(value_of(sets, "/autopilot/locks/altitude"), c.mode);
        EXPECT_EQ(value_of(sets, "/autopilot/settings/target-altitude-ft"), "3000");
        if (c.vs) {
            EXPECT_EQ(value_of(sets, "/autopilot/settings/vertical-speed-fpm"), c.vs);
        }
        EXPECT_EQ(!ap.note().empty(), c.noted) << ap.note();
    }
}

TEST(FlightGearAutopilot, SendsOnlyWhatChangedAndKeepsACapturedAltitude) {
    Autopilot ap(*find_profile("c172p"));
    auto first = ap.update(selecting(2990, 100, 3000, 3000), 9.5);
    EXPECT_EQ(value_of(first, "/autopilot/locks/heading"), "true-heading-hold");
    EXPECT_EQ(value_of(first, "/autopilot/settings/true-heading-deg"), "109.50");
    EXPECT_EQ(value_of(first, "/autopilot/settings/heading-bug-deg"), "100");
    EXPECT_EQ(value_of(first, "/autopilot/locks/altitude"), "altitude-hold");
    EXPECT_EQ(value_of(first, "/controls/engines/current-engine/throttle"), "0.80");

    // The same selections every frame: nothing to send. A gust taking the
    // aircraft beyond the capture band does not undo the capture.
    EXPECT_TRUE(ap.update(selecting(2990, 100, 3000, 3000), 9.5).empty());
    EXPECT_TRUE(ap.update(selecting(2850, 100, 3000, 3000), 9.5).empty());

    // A heading across north, and a new altitude: only those.
    auto turn = ap.update(selecting(2990, 355, 3000, 4000), 9.5);
    EXPECT_EQ(value_of(turn, "/autopilot/settings/true-heading-deg"), "4.50");
    EXPECT_EQ(value_of(turn, "/autopilot/locks/altitude"), "vertical-speed-hold");
    EXPECT_EQ(value_of(turn, "/autopilot/settings/vertical-speed-fpm"), "500");
    EXPECT_EQ(value_of(turn, "/controls/engines/current-engine/throttle"), "1.00");   // climb power
    EXPECT_EQ(value_of(turn, "/controls/flight/flaps"), "(not set)");

    // The aircraft's own scripts put flaps and throttle back: only those again.
    Sample shown;
    shown.flaps_norm = 1.0;
    shown.throttle = 0.75;
    auto again = ap.controls_again(shown);
    EXPECT_EQ(again.size(), 2u);
    EXPECT_EQ(value_of(again, "/controls/flight/flaps"), "0");
    EXPECT_EQ(value_of(again, "/controls/engines/current-engine/throttle"), "1.00");
    shown.flaps_norm = 0;
    shown.throttle = 1.0;
    EXPECT_TRUE(ap.controls_again(shown).empty());

    // Level again but slow after the climb: climb power until the speed is
    // nearly back (the c172p cruises at 95 kt).
    auto slow = ap.update(selecting(4000, 355, 3000, 4000, 80), 9.5);
    EXPECT_EQ(value_of(slow, "/autopilot/locks/altitude"), "altitude-hold");
    EXPECT_EQ(value_of(slow, "/controls/engines/current-engine/throttle"), "(not set)");   // still 1.00
    EXPECT_EQ(value_of(ap.update(selecting(4000, 355, 3000, 4000, 86), 9.5), "/controls/engines/current-engine/throttle"),
              "0.80");

    ap.reset();
    EXPECT_EQ(value_of(ap.update(selecting(2990, 355, 3000, 4000), 9.5), "/controls/flight/flaps"), "0");
}

// ---------------------------------------------------------------------------
// The link against a fake FlightGear

bool contains(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines)
        if (l == line) return true;
    return false;
}

TEST(FlightGearLink, FliesTheAircraftByFlightGearThroughLossAndReturn) {
    FakeFlightGear fg;
    LinkOptions o;
    o.property_port = fg.property_port;
    o.state_port = fg.state_port;
    o.lost_after_s = 0.3;
    o.give_up_after_s = 1.5;
    o.frame_wait_s = 0.05;
    o.ready_timeout_s = 10;
    Link link(o);
    ASSERT_TRUE(link.alive());

    // The first frame: FlightGear's state, and its autopilot takes over the
    // heading and altitude flown now.
    Aircraft aircraft;
    link.update(aircraft);
    EXPECT_NEAR(aircraft.state().lat_deg, 21.3018608, 1e-9);
    EXPECT_NEAR(aircraft.state().selected_altitude_ft, 2452, 1e-9);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(contains(fg.sets(), "/autopilot/locks/heading true-heading-hold")) << fg.sets().size();
    EXPECT_TRUE(contains(fg.sets(), "/autopilot/settings/heading-bug-deg 356"));

    // A gauge's heading reaches FlightGear's autopilot.
    aircraft.key_event(key::HEADING, 120);
    link.command(aircraft, key::HEADING, 120);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(contains(fg.sets(), "/autopilot/settings/true-heading-deg 129.49"));

    // FlightGear goes quiet: lost, the aircraft stays where it was seen, and
    // a flight gives up after a while; the state comes back: connected again.
    fg.sending = false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    link.update(aircraft);   // what was on its way
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    link.update(aircraft);
    EXPECT_NE(link.status().find("lost"), std::string::npos) << link.status();
    EXPECT_TRUE(link.alive()) << "a flight waits a while for the state to come back";
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    link.update(aircraft);
    EXPECT_FALSE(link.alive());
    EXPECT_NEAR(aircraft.state().lat_deg, 21.3018608, 1e-9);
    fg.sending = true;
    for (int i = 0; i < 10 && !link.alive(); ++i) link.update(aircraft);
    EXPECT_TRUE(link.alive()) << link.status();
}

TEST(FlightGearLink, NothingListeningIsAClearErrorWithinTheTimeout) {
    LinkOptions o;
    o.property_port = 1;   // nothing listens there
    o.state_port = 0;
    o.ready_timeout_s = 1.5;
    auto start = std::chrono::steady_clock::now();
    try {
        Link link(o);
        FAIL() << "linked to nothing";
    } catch (const HostError& e) {
        EXPECT_NE(std::string(e.what()).find("not ready within 1 s at 127.0.0.1:1"), std::string::npos) << e.what();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

} // namespace
