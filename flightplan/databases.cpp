// The gauge's databases as the host reads them: for the plan importer and
// the browser cockpit's map and route, one reader by the gauge's rules.
//
// Accepted form (the gauge's own; see fmc/navdata/navdata.h):
//   airdata.fmc   airport lines "IDENT NAME N|S deg min E|W deg min", each
//                 followed by runway lines and "- - - -"; the first line of an
//                 identifier counts, as the gauge's search finds it
//   navdata.fmc   "IDENT KIND N|S deg min E|W deg min", one record a line; the
//                 gauge sees only the first run of consecutive lines of an
//                 identifier, and at most 12 of them
//   siddata.fmc,  "AIRPORT NAME QUALIFIER COUNT WAYPOINT..." one record a
//   stardata.fmc  line (a record of the airport looked for may run on over
//                 several lines, as the gauge reads it word by word), taken
//                 as the gauge's SIDs and STARs pages offer them
//   airways.txt   the host's airway file (flightplan.h: AIRWAY_FILE), every
//                 word bounded like the gauge's (26 characters)
// Other lines (runways, short or damaged lines) are skipped. Positions are
// worked out with the gauge's own coordinate parser, distances with its
// great-circle formula, so a point is placed exactly where the gauge would
// place it. CR before a line end is a blank, as in the gauge's reading.
#include "flightplan/flightplan.h"

#include "fmc/frame/fmc_state.h"
#include "fmc/frame/text.h"
#include "fmc/navdata/navdata.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace flightplan {

namespace {

std::optional<std::string> read_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A missing file reads as an empty one.
std::string file_text(const std::filesystem::path& file) { return read_text(file).value_or(std::string()); }

// Calls `take` with the first words (up to nine) of each line that has a
// word. Split by hand: the world's databases have hundreds of thousands of
// lines.
template <class Take>
void for_each_line(std::string_view text, Take take) {
    std::string_view words[9];
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        size_t n = 0;
        for (size_t i = pos; i < end && n < 9;) {
            while (i < end && is_blank(static_cast<unsigned char>(text[i]))) ++i;
            size_t w = i;
            while (i < end && !is_blank(static_cast<unsigned char>(text[i]))) ++i;
            if (i > w) words[n++] = text.substr(w, i - w);
        }
        pos = end + 1;
        if (n > 0) take(words, n);
    }
}

// A record with a position: exactly 8 words, the hemispheres in words 3 and
// 6. The gauge would read a shorter or longer line whose first word matches
// as a record too, taking the words after it for its position; the host
// leaves such damaged lines out (the map would show them anywhere).
bool is_record(const std::string_view* w, size_t n) {
    return n == 8 && (w[2] == "N" || w[2] == "S") && (w[5] == "E" || w[5] == "W");
}

// The procedures a SIDs or STARs page lists: its slots 0..47.
constexpr size_t MAX_OFFERED_PROCEDURES = 48;

bool decimal(std::string_view word, double& v) {
    std::string s(word);
    char* end = nullptr;
    v = std::strtod(s.c_str(), &end);
    return !s.empty() && *end == '\0' && std::isfinite(v);
}

// The gauge's parser reads words as the gauge holds them: terminated, at most
// 26 characters (a longer word is cut, as the gauge's reader cuts it). Kept
// on the stack: the world's databases have hundreds of thousands of records.
struct Word {
    explicit Word(std::string_view w) {
        size_t n = std::min(w.size(), MAX_WORD_CHARS);
        std::copy_n(w.data(), n, text);
        text[n] = '\0';
    }
    char text[MAX_WORD_CHARS + 1];
};

double coordinate(std::string_view hemisphere, std::string_view degrees, std::string_view minutes) {
    return parse_coordinate(Word(hemisphere).text, Word(degrees).text, Word(minutes).text);
}

Databases::Record record_of(const std::string_view* w) {
    return {std::string(w[1]), coordinate(w[2], w[3], w[4]), coordinate(w[5], w[6], w[7])};
}

// The words of a file in order, across lines, as the gauge reads its
// procedure databases: blanks, tabs and line ends separate them.
class Words {
public:
    explicit Words(std::string_view text) : text_(text) {}
    // The word at the read position, which is moved past the separators
    // before it; false at the end.
    bool peek(std::string_view& word) {
        while (at_ < text_.size() && separates(text_[at_])) {
            if (text_[at_] == '\n') ++line_;
            ++at_;
        }
        if (at_ >= text_.size()) return false;
        size_t end = at_;
        while (end < text_.size() && !separates(text_[end])) ++end;
        word = text_.substr(at_, end - at_);
        return true;
    }
    // The next word, taken; false (and `word` empty) at the end.
    bool next(std::string_view& word) {
        if (!peek(word)) {
            word = {};
            return false;
        }
        at_ += word.size();
        return true;
    }
    // Past the end of the line the read position is on. False when the file
    // ends right behind the word there, with nothing after it.
    bool skip_line() {
        size_t end = at_;
        while (end < text_.size() && !separates(text_[end])) ++end;
        if (end >= text_.size()) return false;
        size_t nl = text_.find('\n', end);
        at_ = nl == std::string_view::npos ? text_.size() : nl + 1;
        if (nl != std::string_view::npos) ++line_;
        return true;
    }
    size_t line() const { return line_; }   // of the read position, from 1

private:
    static bool separates(char c) { return c == '\n' || is_blank(static_cast<unsigned char>(c)); }
    std::string_view text_;
    size_t at_ = 0;
    size_t line_ = 1;
};

// A procedure record's waypoint count: a whole decimal number.
bool read_count(std::string_view word, long& count) {
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), count);
    return ec == std::errc() && end == word.data() + word.size() && count >= 0;
}

[[noreturn]] void refuse(const std::string& name, const std::string& why) {
    throw FlightPlanError(name + ": " + why);
}

} // namespace

Databases Databases::parse(std::string_view airdata_text, std::string_view navdata_text) {
    Databases db;
    for_each_line(airdata_text, [&](const std::string_view* w, size_t n) {
        if (!is_record(w, n)) return;
        Record r = record_of(w);
        db.points_.push_back({std::string(w[0]), r.kind, true, r.lat_deg, r.lon_deg});
        db.airports_.try_emplace(std::string(w[0]), std::move(r));
    });
    // A later run of an identifier the file has already left is never seen;
    // any line with another first word ends a run.
    std::string previous;
    std::set<std::string, std::less<>> left;
    for_each_line(navdata_text, [&](const std::string_view* w, size_t n) {
        if (w[0] != previous) {
            if (!previous.empty()) left.insert(previous);
            previous = w[0];
        }
        if (!is_record(w, n)) return;
        Record r = record_of(w);
        db.points_.push_back({std::string(w[0]), r.kind, false, r.lat_deg, r.lon_deg});
        if (left.count(w[0])) return;
        auto& run = db.waypoints_[std::string(w[0])];
        if (run.size() < static_cast<size_t>(MAX_MATCHES)) run.push_back(std::move(r));
    });
    return db;
}

Databases Databases::load(const std::filesystem::path& folder) {
    Databases db = parse(file_text(folder / "airdata.fmc"), file_text(folder / "navdata.fmc"));
    db.sid_text_ = file_text(folder / "siddata.fmc");
    db.star_text_ = file_text(folder / "stardata.fmc");
    db.read_airways(file_text(folder / AIRWAY_FILE));
    return db;
}

void Databases::read_airways(std::string_view text) {
    for_each_line(text, [&](const std::string_view* w, size_t n) {
        AirwayPoint a, b;
        if (n != 8 || !(w[7] == "both" || w[7] == "oneway")) return;
        for (size_t k : {0, 1, 4})
            if (w[k].size() > MAX_WORD_CHARS) return;
        if (!decimal(w[2], a.lat_deg) || !decimal(w[3], a.lon_deg) || !decimal(w[5], b.lat_deg) ||
            !decimal(w[6], b.lon_deg))
            return;
        a.ident = std::string(w[1]);
        b.ident = std::string(w[4]);
        auto& legs = airways_[std::string(w[0])];
        legs.push_back({a, b});
        if (w[7] == "both") legs.push_back({b, a});
    });
}

std::vector<Procedure> Databases::procedures(ProcedureKind kind, const std::string& airport) const {
    std::vector<Procedure> offered = read_procedures(kind == ProcedureKind::Sid ? sid_text_ : star_text_, airport);
    if (offered.size() > MAX_OFFERED_PROCEDURES) offered.resize(MAX_OFFERED_PROCEDURES);
    return offered;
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
    auto it = waypoints_.find(ident);
    if (it == waypoints_.end()) return std::nullopt;
    std::optional<Record> best;
    double best_nm = 0;
    // From the last record back, a record replacing the best only when
    // strictly nearer: on equal distances the later record wins.
    for (auto r = it->second.rbegin(); r != it->second.rend(); ++r) {
        double nm = leg_geometry(lat_deg, lon_deg, r->lat_deg, r->lon_deg).distance;
        if (within_nm > 0 && !(nm < within_nm)) continue;
        if (!best || nm < best_nm) {
            best = *r;
            best_nm = nm;
        }
    }
    return best;
}

std::vector<Procedure> read_procedures(std::string_view text, const std::string& airport) {
    Words words(text);
    std::string_view word;
    std::vector<Procedure> taken;
    if (airport.empty() || !words.peek(word)) return {};
    for (;;) {
        // On to the next line that starts with the airport (the word at the
        // read position counts as such a start).
        bool found = false;
        while (words.peek(word)) {
            if (word == airport) {
                found = true;
                break;
            }
            // The file ends right behind another airport's word: the gauge
            // says DATA NOT FOUND.
            if (!words.skip_line()) return {};
        }
        if (!found) break;
        bool more;
        do {
            std::string_view name, qualifier, count_text;
            words.next(word);   // the airport
            words.next(name);
            words.next(qualifier);
            words.next(count_text);
            long count = leading_integer(std::string(count_text).c_str());
            Procedure p{std::string(name), std::string(qualifier), {}};
            for (long i = 0; i < count && words.next(word); ++i)
                if (i < PROCEDURE_WAYPOINTS) p.waypoints.emplace_back(word);
            if (taken.size() < static_cast<size_t>(MAX_PROCEDURES)) taken.push_back(std::move(p));
            more = words.peek(word);
        } while (more && word == airport);
        // Once two records are taken the group is over at the first other
        // word; a single record lets the reading go on to a later group.
        if (!more || taken.size() >= 2) break;
    }
    if (!taken.empty()) taken.pop_back();   // the last record taken is not offered
    // A record without a name is an empty slot.
    std::erase_if(taken, [](const Procedure& p) { return p.name.empty(); });
    return taken;
}

std::optional<std::vector<std::string>> read_procedure(const std::filesystem::path& file, const std::string& airport,
                                                       const std::string& name, const std::string& qualifier) {
    std::optional<std::string> text = read_text(file);
    if (!text) return std::nullopt;
    for (Procedure& p : read_procedures(*text, airport))
        if (p.name == name && p.qualifier == qualifier) return std::move(p.waypoints);
    return std::nullopt;
}

size_t check_database(const std::string& name, std::string_view text) {
    const bool waypoints = name == "navdata.fmc", airports = name == "airdata.fmc";
    const bool procedures = name == "siddata.fmc" || name == "stardata.fmc", airways = name == AIRWAY_FILE;
    if (!waypoints && !airports && !procedures && !airways)
        refuse(name, "not one of the gauge's databases (navdata.fmc, airdata.fmc, siddata.fmc, stardata.fmc) "
                     "or the airway file (" + std::string(AIRWAY_FILE) + ")");
    if (text.find('\0') != std::string_view::npos) refuse(name, "not a text file (it holds NUL bytes)");
    size_t records = 0;
    if (airways) {
        Databases db;
        db.read_airways(text);
        for (const auto& [airway, legs] : db.airways_) records += legs.size();
        if (records == 0)
            refuse(name, "no airway segment (AIRWAY FROM LAT LON TO LAT LON both|oneway) in the file");
        return records;
    }
    if (!procedures) {
        Databases db = waypoints ? Databases::parse({}, text) : Databases::parse(text, {});
        records = db.points().size();
        if (records == 0)
            refuse(name, waypoints ? "no waypoint record (IDENT DESCRIPTION N|S dd mm.mmm E|W ddd mm.mmm) in the file"
                                   : "no airport record (IDENT NAME N|S dd mm.mmm E|W ddd mm.mmm) in the file");
        return records;
    }
    // Record after record, word by word as the gauge reads the group of the
    // airport it looks for: AIRPORT NAME QUALIFIER COUNT and COUNT waypoints.
    Words words(text);
    std::string_view word;
    while (words.next(word)) {
        std::string_view procedure, qualifier, count_text;
        long count = 0;
        if (!words.next(procedure) || !words.next(qualifier) || !words.next(count_text) ||
            !read_count(count_text, count))
            refuse(name + ":" + std::to_string(words.line()),
                   "not a procedure record (AIRPORT NAME QUALIFIER COUNT WAYPOINT...)");
        for (long i = 0; i < count; ++i)
            if (!words.next(word))
                refuse(name + ":" + std::to_string(words.line()), "the file ends inside a procedure's waypoints");
        ++records;
    }
    if (records == 0) refuse(name, "no procedure record (AIRPORT NAME QUALIFIER COUNT WAYPOINT...) in the file");
    return records;
}

} // namespace flightplan
