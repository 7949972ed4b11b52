// The browser cockpit flying FlightGear, against a fake FlightGear that takes
// its time to start: the cockpit keeps answering keys while FlightGear
// starts, shows the link's state, hands the aircraft over once FlightGear is
// ready, shows a failed start with its reason and tries again, and gives a
// start in progress up at once when it stops.
#include "panelhost/flightgear/cockpit_aircraft.h"
#include "panelhost/server/cockpit.h"
#include "tests/flightgear/fake_flightgear.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

namespace fs = std::filesystem;
using nlohmann::json;
using namespace panelhost;
using namespace panelhost::server;
using namespace flightgear_test;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

// PHNL in the Oahu databases.
constexpr double PHNL_LAT = 21.31832, PHNL_LON = -157.92593;
// Where the fake FlightGear's line puts the aircraft.
constexpr double FAKE_LAT = 21.3018608;

class FlightGearCockpit : public ::testing::Test {
protected:
    void TearDown() override {
        cockpit_.reset();
        fs::current_path(fs::temp_directory_path());
        fs::remove_all(run_dir_);
    }

    // A cockpit at PHNL flying FlightGear at 127.0.0.1:property_port.
    void start(int property_port, int state_port, double ready_timeout_s) {
        run_dir_ = fs::temp_directory_path() / ("fg-cockpit-test-" + std::to_string(::getpid()));
        fs::remove_all(run_dir_);
        CockpitConfig config;
        config.gauge_dir = GAUGE_DIR;
        config.data_dir = OAHU_DATA;
        config.run_dir = run_dir_.string();
        config.departure = config.destination = "PHNL";
        flightgear::LinkOptions o;
        o.property_port = property_port;
        o.state_port = state_port;
        o.ready_timeout_s = ready_timeout_s;
        config.aircraft = [o](Host& host) { return flightgear::make_cockpit_aircraft(host, o); };
        cockpit_ = std::make_unique<Cockpit>(config);
        cockpit_->start();
    }

    json aircraft() const { return cockpit_->state(0, 0ms, 0, 0)["aircraft"]; }

    // Waits (a few seconds at most) until the aircraft's snapshot satisfies `done`.
    json wait_for(const std::function<bool(const json&)>& done) const {
        auto until = Clock::now() + 10s;
        json a = aircraft();
        while (!done(a) && Clock::now() < until) {
            std::this_thread::sleep_for(50ms);
            a = aircraft();
        }
        return a;
    }

    fs::path run_dir_;
    std::unique_ptr<Cockpit> cockpit_;
};

TEST_F(FlightGearCockpit, KeepsRunningWhileFlightGearStartsAndHandsOverWhenReady) {
    FakeFlightGear fg;
    fg.ready = false;
    auto begun = Clock::now();
    start(fg.property_port, fg.state_port, 30);
    EXPECT_LT(Clock::now() - begun, 10s) << "the cockpit waited for FlightGear";

    // FlightGear is not ready: the page says so, the aircraft waits in the
    // air above the departure, and the CDU answers.
    json a = aircraft();
    EXPECT_EQ(a["link_state"], "starting");
    EXPECT_NE(a["link"].get<std::string>().find("connecting to FlightGear"), std::string::npos) << a["link"];
    EXPECT_NEAR(a["lat"].get<double>(), PHNL_LAT, 1e-4);
    EXPECT_NEAR(a["lon"].get<double>(), PHNL_LON, 1e-4);
    EXPECT_EQ(a["alt_ft"], AIRBORNE_HEIGHT_FT);
    EXPECT_EQ(a["on_ground"], false);
    EXPECT_EQ(cockpit_->press("TOGGLE")["ok"], true);
    EXPECT_EQ(cockpit_->press("RTE")["result"], 1);
    EXPECT_EQ(cockpit_->screen()["lines"]["title"], "           ROUTE           ");
    std::this_thread::sleep_for(300ms);
    EXPECT_NEAR(aircraft()["lat"].get<double>(), PHNL_LAT, 1e-4) << "it stays where FlightGear will put it";
    EXPECT_EQ(aircraft()["link_state"], "starting");

    // Ready: the next frames fly FlightGear's aircraft.
    fg.ready = true;
    a = wait_for([](const json& a) { return a["link_state"] == "connected"; });
    EXPECT_EQ(a["link_state"], "connected") << a["link"];
    EXPECT_EQ(a["link"], "FlightGear c172p: connected");
    EXPECT_NEAR(a["lat"].get<double>(), FAKE_LAT, 1e-4);
    EXPECT_GE(a["link_figures"]["startup_s"].get<double>(), 0.0);
}

TEST_F(FlightGearCockpit, AFailedStartShowsItsReasonAndTheNextPlacementTriesAgain) {
    start(1, 0, 1.0);   // nothing listens on port 1
    json a = wait_for([](const json& a) { return a["link_state"] != "starting"; });
    EXPECT_EQ(a["link_state"], "failed");
    EXPECT_NE(a["link"].get<std::string>().find("failed: FlightGear's flight model was not ready within 1 s"),
              std::string::npos)
        << a["link"];
    EXPECT_EQ(cockpit_->press("TOGGLE")["ok"], true) << "the gauges keep running";

    json placed = cockpit_->control({{"action", "airborne"}});
    EXPECT_EQ(placed["ok"], true);
    EXPECT_EQ(aircraft()["link_state"], "starting");
    EXPECT_EQ(wait_for([](const json& a) { return a["link_state"] != "starting"; })["link_state"], "failed");
}

TEST_F(FlightGearCockpit, StoppingWhileFlightGearStartsGivesTheStartUpAtOnce) {
    FakeFlightGear fg;
    fg.ready = false;
    start(fg.property_port, fg.state_port, 300);
    std::this_thread::sleep_for(700ms);   // the start is waiting on the property server
    ASSERT_EQ(aircraft()["link_state"], "starting");
    auto stopping = Clock::now();
    cockpit_.reset();
    EXPECT_LT(Clock::now() - stopping, 3s);
}

} // namespace
