// What the cockpit's tests share: the fixture databases and positions in
// the databases' degrees-and-minutes words, worked out by hand.
#pragma once

#include <string>

namespace server_test {

inline const std::string FIXTURES = SERVER_TEST_FIXTURES;
constexpr double COORD_TOLERANCE_DEG = 1e-9;

// Degrees from the databases' "dd mm.mmm" words.
constexpr double deg(double d, double m) { return d + m / 60.0; }

} // namespace server_test
