// The host's in-memory copy of the gauge's airport and waypoint positions.
// Formats at the top of nav_index.h.
#include "panelhost/server/nav_index.h"

#include <cmath>
#include <fstream>
#include <sstream>

namespace panelhost::server {

namespace {

constexpr double DEG = M_PI / 180.0;

// Reads "N dd mm.mmm W ddd mm.mmm" from a stream of words.
bool read_position(std::istringstream& in, double& lat, double& lon) {
    std::string ns, ew;
    double lat_d = 0, lat_m = 0, lon_d = 0, lon_m = 0;
    if (!(in >> ns >> lat_d >> lat_m >> ew >> lon_d >> lon_m)) return false;
    if ((ns != "N" && ns != "S") || (ew != "E" && ew != "W")) return false;
    lat = (lat_d + lat_m / 60.0) * (ns == "S" ? -1 : 1);
    lon = (lon_d + lon_m / 60.0) * (ew == "W" ? -1 : 1);
    return true;
}

bool next_line(std::ifstream& in, std::string& line) {
    if (!std::getline(in, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

} // namespace

double rough_distance_nm(double lat1, double lon1, double lat2, double lon2) {
    double dlat = (lat2 - lat1) * 60.0;
    double dlon = std::remainder(lon2 - lon1, 360.0) * 60.0 * std::cos((lat1 + lat2) / 2 * DEG);
    return std::hypot(dlat, dlon);
}

double rough_course_deg(double lat1, double lon1, double lat2, double lon2) {
    double north = lat2 - lat1;
    double east = std::remainder(lon2 - lon1, 360.0) * std::cos((lat1 + lat2) / 2 * DEG);
    return std::fmod(std::atan2(east, north) / DEG + 360.0, 360.0);
}

void NavIndex::load(const std::string& airdata_path, const std::string& navdata_path) {
    airports_.clear();
    waypoints_.clear();
    std::ifstream air(airdata_path);
    std::string line;
    bool header_next = true;   // the first line and every line after "- - - -" open an airport
    while (next_line(air, line)) {
        std::istringstream words(line);
        std::string first, name;
        words >> first;
        if (first == "-") {
            header_next = true;
            continue;
        }
        if (!header_next) continue;
        header_next = false;
        Fix fix{first, 0, 0};
        if (!first.empty() && words >> name && read_position(words, fix.lat_deg, fix.lon_deg))
            airports_.emplace(first, fix);
    }
    std::ifstream nav(navdata_path);
    while (next_line(nav, line)) {
        std::istringstream words(line);
        std::string ident, type;
        Fix fix;
        if (!(words >> ident >> type) || !read_position(words, fix.lat_deg, fix.lon_deg)) continue;
        fix.ident = ident;
        waypoints_.emplace(ident, fix);
    }
}

std::optional<Fix> NavIndex::airport(const std::string& ident) const {
    auto it = airports_.find(ident);
    if (it == airports_.end()) return std::nullopt;
    return it->second;
}

std::optional<Fix> NavIndex::waypoint_near(const std::string& ident, double lat, double lon) const {
    std::optional<Fix> best;
    double best_nm = 0;
    auto [from, to] = waypoints_.equal_range(ident);
    for (auto it = from; it != to; ++it) {
        double nm = rough_distance_nm(lat, lon, it->second.lat_deg, it->second.lon_deg);
        if (!best || nm < best_nm) {
            best = it->second;
            best_nm = nm;
        }
    }
    if (!best) return airport(ident);
    return best;
}

} // namespace panelhost::server
