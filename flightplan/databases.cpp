// The gauge's airport and waypoint databases as the plan importer needs them.
//
// Accepted form (the gauge's own; see fmc/navdata/navdata.h):
//   airdata.fmc   airport lines "IDENT NAME N|S deg min E|W deg min", each
//                 followed by runway lines and "- - - -"; the first line of an
//                 identifier counts, as the gauge's search finds it
//   navdata.fmc   "IDENT KIND N|S deg min E|W deg min", one record a line; the
//                 gauge sees only the first run of consecutive lines of an
//                 identifier, and at most 12 of them
//   siddata.fmc, stardata.fmc
//                 "AIRPORT NAME QUALIFIER COUNT WPT..." one record a line
//                 (a record of several lines is not read here), taken as the
//                 gauge's SIDs and STARs pages offer them: the airport's first
//                 group of records (a single record lets the reading go on to
//                 a later group), its last record not offered, at most 48, at
//                 most 12 waypoints each
//   airways.txt   the host's airway file (flightplan.h: AIRWAY_FILE), every
//                 word bounded like the gauge's (26 characters)
// Other lines (runways, short or damaged lines) are skipped. Positions are
// worked out with the gauge's own coordinate parser, distances with its
// great-circle formula, so a point is placed exactly where the gauge would
// place it.
#include "flightplan/flightplan.h"

#include "fmc/frame/fmc_state.h"
#include "fmc/frame/text.h"
#include "fmc/navdata/navdata.h"

#include <cmath>
#include <cstdlib>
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

std::vector<std::string_view> words_of_line(std::string_view line) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_blank(static_cast<unsigned char>(line[i]))) ++i;
        size_t w = i;
        while (i < line.size() && !is_blank(static_cast<unsigned char>(line[i]))) ++i;
        if (i > w) words.push_back(line.substr(w, i - w));
    }
    return words;
}

template <class Take>
void for_each_line(std::string_view text, Take take) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        take(words_of_line(text.substr(pos, end - pos)));
        pos = end + 1;
    }
}

constexpr size_t MAX_OFFERED_PROCEDURES = 48;   // the SIDs/STARs pages show 48
constexpr size_t MAX_PROCEDURE_SLOTS = 54;      // the gauge's procedure table
constexpr size_t MAX_PROCEDURE_WAYPOINTS = 12;

bool decimal(std::string_view word, double& v) {
    std::string s(word);
    char* end = nullptr;
    v = std::strtod(s.c_str(), &end);
    return !s.empty() && *end == '\0' && std::isfinite(v);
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
    db.sid_text_ = file_text(folder / "siddata.fmc");
    db.star_text_ = file_text(folder / "stardata.fmc");
    for_each_line(file_text(folder / AIRWAY_FILE), [&](const std::vector<std::string_view>& w) {
        AirwayPoint a, b;
        if (w.size() != 8 || !(w[7] == "both" || w[7] == "oneway")) return;
        for (size_t k : {0, 1, 4})
            if (w[k].size() > MAX_WORD_CHARS) return;
        if (!decimal(w[2], a.lat_deg) || !decimal(w[3], a.lon_deg) || !decimal(w[5], b.lat_deg) ||
            !decimal(w[6], b.lon_deg))
            return;
        a.ident = std::string(w[1]);
        b.ident = std::string(w[4]);
        auto& legs = db.airways_[std::string(w[0])];
        legs.push_back({a, b});
        if (w[7] == "both") legs.push_back({b, a});
    });
    return db;
}

std::vector<Databases::Procedure> Databases::procedures(ProcedureKind kind, const std::string& airport) const {
    std::vector<Procedure> taken;
    bool in_group = false;
    bool done = false;
    for_each_line(kind == ProcedureKind::Sid ? sid_text_ : star_text_, [&](const std::vector<std::string_view>& w) {
        if (done || w.empty()) return;
        if (w[0] != airport) {
            // Once two records are taken the group is over at the first
            // other word; a single record lets the reading go on.
            if (in_group && taken.size() >= 2) done = true;
            in_group = false;
            return;
        }
        in_group = true;
        if (taken.size() >= MAX_PROCEDURE_SLOTS || w.size() < 4) return;
        Procedure p;
        p.name = std::string(w[1].substr(0, MAX_WORD_CHARS));
        p.qualifier = std::string(w[2].substr(0, MAX_WORD_CHARS));
        long count = std::strtol(std::string(w[3]).c_str(), nullptr, 10);
        for (size_t k = 4; k < w.size() && k - 4 < static_cast<size_t>(std::max(0L, count)) &&
                           p.waypoints.size() < MAX_PROCEDURE_WAYPOINTS;
             ++k)
            p.waypoints.emplace_back(w[k].substr(0, MAX_WORD_CHARS));
        taken.push_back(std::move(p));
    });
    // The last record taken is never offered.
    if (!taken.empty()) taken.pop_back();
    if (taken.size() > MAX_OFFERED_PROCEDURES) taken.resize(MAX_OFFERED_PROCEDURES);
    return taken;
}

const std::vector<Databases::AirwayLeg>& Databases::airway(const std::string& name) const {
    static const std::vector<AirwayLeg> none;
    auto it = airways_.find(name);
    return it == airways_.end() ? none : it->second;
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
                                                             double lon_deg, double within_nm) const {
    std::optional<Record> best;
    double best_nm = 0;
    // From the last record back, a record replacing the best only when
    // strictly nearer: on equal distances the later record wins.
    std::vector<Record> records = waypoints(ident);
    for (auto r = records.rbegin(); r != records.rend(); ++r) {
        double nm = leg_geometry(lat_deg, lon_deg, r->lat_deg, r->lon_deg).distance;
        if (within_nm > 0 && !(nm < within_nm)) continue;
        if (!best || nm < best_nm) {
            best = *r;
            best_nm = nm;
        }
    }
    return best;
}

} // namespace flightplan
