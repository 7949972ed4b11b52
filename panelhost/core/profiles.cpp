#include "panelhost/core/profiles.h"

namespace panelhost {

namespace {

// The flight management gauge: root 0, the lit-legends image 1, the fourteen
// screen lines 2-15, the two strip lines, the EXEC light, the strip frame.
GaugeProfile flight_management_profile() {
    GaugeProfile p;
    p.element_names.push_back({"title", 2});
    for (int line = 1; line <= 6; ++line) {
        p.element_names.push_back({"l" + std::to_string(line), 1 + 2 * line});
        p.element_names.push_back({"d" + std::to_string(line), 2 + 2 * line});
    }
    p.element_names.push_back({"scratch", 15});
    p.element_names.push_back({"mini1", 16});
    p.element_names.push_back({"mini2", 17});
    p.element_names.push_back({"exec", 18});

    // Mouse areas in the order the gauge registers them.
    p.key_names.push_back("TOGGLE");
    for (char c = '0'; c <= '9'; ++c) p.key_names.push_back(std::string(1, c));
    for (char c = 'A'; c <= 'Z'; ++c) p.key_names.push_back(std::string(1, c));
    p.key_names.push_back("CLR");
    p.key_names.push_back("SP");
    p.key_names.push_back(".");
    for (int line = 1; line <= 6; ++line) {
        p.key_names.push_back(std::to_string(line) + "L");
        p.key_names.push_back(std::to_string(line) + "R");
    }
    for (const char* k : {"BRT", "RTE", "LEGS", "PROG", "POS", "PREV", "NEXT", "EXEC"})
        p.key_names.push_back(k);
    return p;
}

// The engine display gauge, in tree order (the N1 readout of engine 2 is the
// parent of most of the display, engine 1's N1 readout of the four needles).
GaugeProfile engine_display_profile() {
    GaugeProfile p;
    const char* names[] = {
        "n1-2", "n1-1", "n1-needle-1", "n1-needle-2", "egt-needle-1", "egt-needle-2",
        "n2-1", "n2-2", "ff-1", "ff-2", "cl", "fob", "park-brk", "flaps", "egt-1", "egt-2",
    };
    int index = 1;
    for (const char* n : names) p.element_names.push_back({n, index++});
    return p;
}

} // namespace

GaugeProfile profile_for(const std::string& gauge_name) {
    if (gauge_name == "HOV.FMC") return flight_management_profile();
    if (gauge_name == "Pelorin" || gauge_name == "Pelorin2") return engine_display_profile();
    return {};
}

} // namespace panelhost
