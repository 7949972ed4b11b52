// Where the airports and waypoints of the gauge's databases are, for the
// cockpit's plots and for placing the aircraft. The gauge reads its files
// itself; this is the host's own read of the same files, once, into memory.
//
// Accepted format (the gauge's databases):
//   airport database:  "IDENT NAME N|S dd mm.mmm E|W ddd mm.mmm" opens an
//                      airport, runway lines follow, "- - - -" closes it;
//                      the first airport of an identifier counts
//   waypoint database: "IDENT TYPE N|S dd mm.mmm E|W ddd mm.mmm", one a line;
//                      an identifier may have several records
// Lines with fewer words or other hemisphere letters are skipped; CR before
// the line end is ignored.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace panelhost::server {

struct Fix {
    std::string ident;
    double lat_deg = 0, lon_deg = 0;       // north, east positive
};

class NavIndex {
public:
    // Reads both files; a missing file leaves its part empty.
    void load(const std::string& airdata_path, const std::string& navdata_path);

    std::optional<Fix> airport(const std::string& ident) const;
    // The waypoint of that identifier nearest to (lat, lon); an airport of
    // that identifier when the waypoint database has none.
    std::optional<Fix> waypoint_near(const std::string& ident, double lat_deg, double lon_deg) const;

private:
    std::map<std::string, Fix> airports_;
    std::multimap<std::string, Fix> waypoints_;
};

// Distance in nautical miles on a flat map around the two points (good for
// picking the nearest of a few records, not for navigation).
double rough_distance_nm(double lat1_deg, double lon1_deg, double lat2_deg, double lon2_deg);

// Initial true course from the first point to the second, degrees 0..360, on
// the same flat map.
double rough_course_deg(double lat1_deg, double lon1_deg, double lat2_deg, double lon2_deg);

} // namespace panelhost::server
