// What the cockpit's tests share: the fixture databases and positions in
// the databases' degrees-and-minutes words, worked out by hand.
#pragma once

#include "panelhost/server/cockpit.h"

#include <string>

namespace server_test {

inline const std::string FIXTURES = SERVER_TEST_FIXTURES;
constexpr double COORD_TOLERANCE_DEG = 1e-9;

// Degrees from the databases' "dd mm.mmm" words.
constexpr double deg(double d, double m) { return d + m / 60.0; }

// A cockpit on the fixture databases with its run folder at `run_dir`,
// paused so that nothing changes unless a test does it.
inline panelhost::server::CockpitConfig fixture_cockpit(const std::string& run_dir,
                                                        const std::string& gauge_dir = SERVER_TEST_GAUGE_DIR) {
    panelhost::server::CockpitConfig config;
    config.gauge_dir = gauge_dir;
    config.data_dir = FIXTURES + "/navdata";
    config.run_dir = run_dir;
    config.start_paused = true;
    return config;
}

} // namespace server_test
