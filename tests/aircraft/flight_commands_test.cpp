// The aircraft's scenario commands through the script runner: faults of a
// script, a wait that runs out, and time flown by every way of running frames.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "panelhost/scenario/scenario.h"

using namespace panelhost;

namespace {

const std::string FIXTURES = AIRCRAFT_TEST_FIXTURES;

TEST(FlightCommands, ScriptsAreRunOrRefusedAsTheyDeserve) {
    struct Case {
        const char* script;
        int code;
        const char* says;
    } cases[] = {
        {"no_aircraft.scn", SCENARIO_ERROR, "no_aircraft.scn:2: error: no aircraft"},
        {"unknown_command.scn", SCENARIO_ERROR, "unknown_command.scn:2: error: unknown aircraft command barrel-roll"},
        {"never_reached.scn", SCENARIO_FAILED,
         "never_reached.scn:4: expected key event 0x10106 within 60 s of flight, got nothing after 60 s"},
        {"never_reached.scn", SCENARIO_FAILED, "2 expectations, 1 failed"},
        {"time_and_frames.scn", SCENARIO_PASSED, "10 expectations, 0 failed"},
        {"too_long_a_flight.scn", SCENARIO_ERROR,
         "too_long_a_flight.scn:3: error: flying 1e+300 s at rate 1 takes more frames than a run counts"},
        {"too_slow_a_rate.scn", SCENARIO_ERROR,
         "too_slow_a_rate.scn:4: error: flying 600 s at rate 1e-09 takes more frames than a run counts"},
    };
    for (const auto& c : cases) {
        ScenarioOptions options;
        std::ostringstream out;
        int code = run_scenario(FIXTURES + "/" + c.script, options, out);
        EXPECT_EQ(code, c.code) << c.script << "\n" << out.str();
        EXPECT_NE(out.str().find(c.says), std::string::npos) << c.script << "\n" << out.str();
    }
}

} // namespace
