// The gauge's airport and waypoint databases as the plan importer needs them.
//
// Accepted form (the gauge's own; see fmc/navdata/navdata.h):
//   airdata.fmc   airport lines "IDENT NAME N|S deg min E|W deg min", each
//                 followed by runway lines and "- - - -"; the first line of an
//                 identifier counts, as the gauge's search finds it
//   navdata.fmc   "IDENT KIND N|S deg min E|W deg min", one record a line; the
//                 gauge sees only the first run of consecutive lines of an
//                 identifier, and at most 12 of them
// Other lines (runways, short or damaged lines) are skipped. Positions are
// worked out with the gauge's own coordinate parser, distances with its
// great-circle formula, so a point is placed exactly where the gauge would
// place it.
#include "flightplan/flightplan.h"

#include "fmc/frame/fmc_state.h"
#include "fmc/navdata/navdata.h"

#include <fstream>
#include <sstream>

namespace flightplan {

namespace {

// The 8 words of a record line with a position, or none.
std::optional<std::vector<std::string>> record_words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; words.size() < 9 && in >> w;) words.push_back(w);
    if (words.size() != 8) return std::nullopt;
    if ((words[2] != "N" && words[2] != "S") || (words[5] != "E" && words[5] != "W")) return std::nullopt;
    return words;
}

Databases::Record record_of(const std::vector<std::string>& w) {
    return {w[1], parse_coordinate(w[2].c_str(), w[3].c_str(), w[4].c_str()),
            parse_coordinate(w[5].c_str(), w[6].c_str(), w[7].c_str())};
}

} // namespace

Databases Databases::load(const std::filesystem::path& folder) {
    Databases db;
    std::string line;
    std::ifstream air(folder / "airdata.fmc");
    while (std::getline(air, line))
        if (auto w = record_words(line)) db.airports_.try_emplace((*w)[0], record_of(*w));

    std::ifstream nav(folder / "navdata.fmc");
    std::string previous;
    while (std::getline(nav, line)) {
        auto w = record_words(line);
        if (!w) continue;
        const std::string& ident = (*w)[0];
        auto [it, fresh] = db.waypoints_.try_emplace(ident);
        // A later run of an identifier the file has already left is never seen.
        if ((fresh || ident == previous) && it->second.size() < static_cast<size_t>(MAX_MATCHES)) it->second.push_back(record_of(*w));
        previous = ident;
    }
    return db;
}

std::optional<Databases::Record> Databases::airport(const std::string& ident) const {
    auto it = airports_.find(ident);
    if (it == airports_.end()) return std::nullopt;
    return it->second;
}

std::vector<Databases::Record> Databases::waypoints(const std::string& ident) const {
    auto it = waypoints_.find(ident);
    return it == waypoints_.end() ? std::vector<Record>{} : it->second;
}

std::optional<Databases::Record> Databases::nearest_waypoint(const std::string& ident, double lat_deg,
                                                             double lon_deg) const {
    std::optional<Record> best;
    double best_nm = 0;
    // From the last record back, a record replacing the best only when
    // strictly nearer: on equal distances the later record wins.
    std::vector<Record> records = waypoints(ident);
    for (auto r = records.rbegin(); r != records.rend(); ++r) {
        double nm = leg_geometry(lat_deg, lon_deg, r->lat_deg, r->lon_deg).distance;
        if (!best || nm < best_nm) {
            best = *r;
            best_nm = nm;
        }
    }
    return best;
}

} // namespace flightplan
