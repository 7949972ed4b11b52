// Names the host knows for the elements and mouse areas of the product
// gauges (the flight management gauge and the engine display), so scripts
// can say "press EXEC" or "expect text scratch" instead of counting areas and
// tree positions. Looked up by the gauge name a module registers. Any other
// gauge, the host's test gauge among them, is named by the scripts that load
// it (`name`, `keymap`).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace panelhost {

struct GaugeProfile {
    std::vector<std::pair<std::string, int>> element_names; // name, tree-order index
    std::vector<std::string> key_names;                       // mouse areas in registration order
};

// The profile of a gauge name; an empty profile for any other gauge.
GaugeProfile profile_for(const std::string& gauge_name);

} // namespace panelhost
