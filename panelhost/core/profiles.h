// Names the host knows for the elements and mouse areas of the known gauges,
// so scripts can say "press EXEC" or "expect text scratch" instead of counting
// areas and tree positions. Looked up by the gauge name a module registers.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace panelhost {

struct GaugeProfile {
    std::vector<std::pair<std::string, int>> element_names; // name, tree-order index
    std::vector<std::string> key_names;                       // mouse areas in registration order
};

// The profile of a gauge name; an empty profile for an unknown gauge.
GaugeProfile profile_for(const std::string& gauge_name);

} // namespace panelhost
