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
#include "fmc/frame/text.h"
#include "fmc/navdata/navdata.h"

#include <fstream>
#include <sstream>

namespace flightplan {

namespace {

std::string file_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Calls `take` with the words of each line that is a record with a position:
// exactly 8 words, the hemispheres in words 3 and 6. Split by hand: the
// world's databases have hundreds of thousands of lines.
template <class Take>
void for_each_record(const std::string& text, Take take) {
    std::string_view words[9];
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        size_t n = 0;
        for (size_t i = pos; i < end && n < 9;) {
            while (i < end && is_blank(static_cast<unsigned char>(text[i]))) ++i;
            size_t w = i;
            while (i < end && !is_blank(static_cast<unsigned char>(text[i]))) ++i;
            if (i > w) words[n++] = std::string_view(text).substr(w, i - w);
        }
        pos = end + 1;
        if (n != 8 || (words[2] != "N" && words[2] != "S") || (words[5] != "E" && words[5] != "W")) continue;
        take(words);
    }
}

Databases::Record record_of(const std::string_view* w) {
    auto coordinate = [](std::string_view hemisphere, std::string_view degrees, std::string_view minutes) {
        return parse_coordinate(std::string(hemisphere).c_str(), std::string(degrees).c_str(),
                                std::string(minutes).c_str());
    };
    return {std::string(w[1]), coordinate(w[2], w[3], w[4]), coordinate(w[5], w[6], w[7])};
}

} // namespace

Databases Databases::load(const std::filesystem::path& folder) {
    Databases db;
    for_each_record(file_text(folder / "airdata.fmc"), [&](const std::string_view* w) {
        db.airports_.try_emplace(std::string(w[0]), record_of(w));
    });
    std::string previous;
    for_each_record(file_text(folder / "navdata.fmc"), [&](const std::string_view* w) {
        auto [it, fresh] = db.waypoints_.try_emplace(std::string(w[0]));
        // A later run of an identifier the file has already left is never seen.
        if ((fresh || w[0] == previous) && it->second.size() < static_cast<size_t>(MAX_MATCHES))
            it->second.push_back(record_of(w));
        previous = w[0];
    });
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
