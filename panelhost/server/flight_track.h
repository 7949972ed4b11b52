// The track the aircraft flew, for the pilot to take away as GPX or KML
// (flightplan's writers), recorded frame by frame: in the cockpit (both
// homes) and, for `panelhost run FILE.scn --track OUT.gpx|OUT.kml`, in the
// script runner, through the same recorder, so that a saved session played
// by `panelhost run` writes the very file its page offered.
//
// What is kept:
//   - the positions flown, thinned as they come (flightplan::TrackThinner:
//     within 10 m sideways and 3 m up or down of the line between the
//     points kept, a point a minute at least), one segment per placement of
//     the aircraft (a placement resets the aircraft's flight time) and a
//     new one after a reset; a frame that moves no simulated time adds no
//     point (nor does the placement itself: a segment starts with the first
//     point flown after it). Times are the simulator's clock, a day later
//     each time it goes back (midnight, or the clock a reset sets), so they
//     only grow;
//   - the route as it was flown since the last placement: the airport where
//     that flight started (an airport of the databases within a mile of its
//     first point), then the waypoint active then and each one the flight
//     management gauge made active after it (each new identifier on the
//     strip's second line, without a SID's or STAR's "SD|"/"SR|" mark),
//     placed as the map places it: a position typed on the CDU where it was
//     typed, a whole-degree name "N47W122" at its degrees, otherwise the
//     record of the databases nearest the aircraft.
// At most MAX_TRACK_POINTS points are kept; a longer flight keeps its first
// ones and says so in the track's name.
#pragma once

#include "flightplan/flightplan.h"
#include "panelhost/scenario/scenario.h"
#include "panelhost/server/cockpit_aircraft.h"
#include "panelhost/server/nav_index.h"
#include "panelhost/server/route_reader.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace panelhost::server {

constexpr size_t MAX_TRACK_POINTS = 200000;

class FlightTrack {
public:
    // After every frame: the aircraft, the strip's second line and the
    // scratchpad as the CDU shows them, and the databases in use.
    void frame(const AircraftView& aircraft, const std::string& strip_line_2, const std::string& scratchpad,
               NavDatabase& nav);
    void restart();

    // The track so far; its name from the route's first and last points.
    flightplan::FlownTrack track() const;
    std::string gpx() const { return flightplan::write_track_gpx(track()); }
    std::string kml() const { return flightplan::write_track_kml(track()); }

    size_t points_seen() const;
    size_t points_kept() const;

private:
    void start_segment(const AircraftView& a, NavDatabase& nav);
    void add_waypoint(flightplan::TrackWaypoint w);

    std::vector<flightplan::TrackThinner> segments_;
    bool moved_ = false;                       // a point was added: the last_* below hold
    double last_flight_time_s_ = 0, last_lat_ = 0, last_lon_ = 0, last_alt_ = 0;
    double last_clock_s_ = 0;
    double last_time_s_ = 0;                   // of the last point added
    long day_ = 0;
    bool full_ = false;
    std::vector<flightplan::TrackWaypoint> route_;
    std::string last_active_;
    std::optional<flightplan::TrackWaypoint> active_;   // placed
    std::optional<TypedPosition> last_typed_;
};

// For `panelhost run --track FILE`: a watcher of the run that records the
// track (once the script has made its aircraft) and writes FILE at the end,
// GPX or KML by its extension. The databases are those of the working
// folder when the aircraft first flies. Throws std::runtime_error for
// another extension.
std::shared_ptr<ScenarioWatcher> make_track_watcher(const std::string& file);

} // namespace panelhost::server
