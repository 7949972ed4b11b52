// The route as the cockpit learns it from the CDU's screen, for the page's
// map: the airports from the ROUTE page (the configured ones until then),
// the entries from the RTE LEGS pages, and the active waypoints from the
// strip, each placed through the host's own read of the databases.
//
// It is a picture for the plots, not the gauge's own route: entries of pages
// not seen since a change may be stale.
#pragma once

#include "panelhost/server/nav_index.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace panelhost::server {

class RouteReader {
public:
    // The text a CDU line shows now, by element name ("title", "d1", "mini2").
    using LineText = std::function<std::string(const char* element)>;

    explicit RouteReader(const NavIndex& nav) : nav_(nav) {}

    // Starts over with these airports (either may be missing).
    void reset(std::optional<Fix> departure, std::optional<Fix> destination);

    // The strip's active waypoint, after every frame; `lat`, `lon` is where
    // the aircraft is (the waypoint is looked up near it).
    void read_strip(const LineText& line, double lat_deg, double lon_deg);
    // The page shown now. Returns true when the pilot entered another pair of
    // airports (the aircraft's start moves with them).
    bool read_page(const LineText& line);

    const std::optional<Fix>& departure() const { return departure_; }
    const std::optional<Fix>& destination() const { return destination_; }

    // {"departure", "destination", "waypoints" (active ones seen),
    //  "planned" (the entries with a known place)}
    nlohmann::json route_json();

private:
    bool read_route_page(const LineText& line);
    void read_legs_page(const LineText& line, int page);

    const NavIndex& nav_;
    std::optional<Fix> departure_, destination_;
    std::vector<std::string> planned_;           // entry identifiers, index = route entry
    std::vector<Fix> planned_fixes_;             // those with a known position, in order
    bool planned_changed_ = false;
    std::vector<Fix> learned_waypoints_;         // active waypoints seen on the strip, in order
    std::string last_active_;
};

} // namespace panelhost::server
