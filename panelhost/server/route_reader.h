// The route as the cockpit learns it from the CDU's screen, for the page's
// map: the airports from the ROUTE page (the configured ones until then),
// the entries from the RTE LEGS pages, and the active waypoint from the
// strip, each placed through the host's own read of the databases, or, for
// a typed latitude/longitude, by the entry itself.
//
// It is a picture for the map, not the gauge's own route. Pages not shown
// since a change are kept as last seen, moved on by the insertion or
// deletion that a shown page reveals (the route's later entries move with
// it); another pair of airports on the ROUTE page starts a new route. A
// route known to its end whose entries do not hold the strip's active
// waypoint changed unseen: it is left out until its pages are shown again.
//
// Changes to the whole route are learned from the key that made them, so the
// map shows them at once: a plan recalled from the FLIGHT PLANS list is read
// from the plan library the gauge recalled it from (its entries and their
// stored positions); REMOVE - FROM CURRENT empties the route; a SID or STAR
// picked on its page is read from its database and its waypoints placed
// near their airport, as the gauge inserts them.
#pragma once

#include "panelhost/server/nav_index.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace panelhost::server {

// A position typed on the CDU, "N47.27 W122.18" (degrees and whole minutes),
// as the route shows it: its 7-character short form "N47W122". Nothing for
// any other text.
struct TypedPosition {
    std::string short_form;
    double lat_deg = 0, lon_deg = 0;
};
std::optional<TypedPosition> read_typed_position(const std::string& text);
// The whole degrees of a short form "N47W122"; nothing for other texts.
std::optional<Fix> read_short_form(const std::string& ident);

class RouteReader {
public:
    // The text a CDU line shows now, by element name ("title", "d1", "mini2").
    using LineText = std::function<std::string(const char* element)>;

    // `folder`: where the gauge reads its databases and plan library.
    explicit RouteReader(NavDatabase& nav, std::filesystem::path folder = ".") : nav_(nav), folder_(std::move(folder)) {}

    // Starts over with these airports (either may be missing).
    void reset(std::optional<Fix> departure, std::optional<Fix> destination);

    // After every frame: the strip's active waypoint, looked up near the
    // aircraft at `lat`, `lon`, and a position typed into the scratchpad.
    void read_strip(const LineText& line, double lat_deg, double lon_deg);
    // The page shown now. Returns true when the pilot entered another pair of
    // airports (the aircraft's start moves with them).
    bool read_page(const LineText& line);
    // A CDU key the gauge just took ("3L", "EXEC"), before the page it led
    // to is read: on the FLIGHT PLANS pages it may replace the whole route.
    void key_pressed(const std::string& key);

    const std::optional<Fix>& departure() const { return departure_; }
    const std::optional<Fix>& destination() const { return destination_; }

    // {"departure", "destination", "active" (identifier of the active
    //  waypoint), "waypoints" (active ones seen, in order), "planned" (the
    //  route's entries with a known place, in order; empty while stale)}
    nlohmann::json route_json();

private:
    void read_legs_page(const LineText& line, int page);
    bool take_route_change();
    bool take_recall();
    void take_procedure();
    void start_route();
    std::optional<Fix> place_of(size_t entry, const std::optional<Fix>& before, const NavIndex& nav) const;
    bool known_route_stale() const;

    NavDatabase& nav_;
    std::filesystem::path folder_;
    std::string last_title_;                     // the page shown when the last key was pressed
    // The SIDs or STARs listed on the page last shown: name and qualifier
    // of line pairs 1..6.
    std::vector<std::pair<std::string, std::string>> procedures_shown_;
    bool procedures_are_sids_ = false;           // the page showed SIDs, not STARs
    // A whole-route change made by a key, applied when its page is read.
    enum class RouteChange { None, Recall, Clear, Sid, Star };
    RouteChange pending_ = RouteChange::None;
    size_t pending_plan_ = 0;                    // the plan recalled, in library order
    std::pair<std::string, std::string> pending_procedure_;   // name and qualifier picked
    std::optional<Fix> departure_, destination_;
    std::vector<std::string> planned_;           // entry identifiers, index = route entry; "" unknown
    std::vector<Fix> planned_fixes_;             // those with a known position, in order
    bool planned_changed_ = false;
    bool complete_ = false;                      // planned_ is the whole route, to its end
    std::vector<Fix> learned_waypoints_;         // active waypoints seen on the strip, in order
    std::string last_active_;
    std::optional<TypedPosition> last_typed_;    // the last position seen typed in the scratchpad
    std::map<std::string, TypedPosition> typed_; // short form -> the position entered with it
    // Identifier -> where the gauge placed it: its position in the plan
    // recalled, or the record nearest its airport for a procedure's waypoint.
    std::map<std::string, Fix> placed_;
};

} // namespace panelhost::server
