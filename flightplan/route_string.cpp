// Route strings as pilots paste them from a briefing or a filed flight plan:
//
//   KSEA SEAW1 HQM V27 OLM DCT BTG PDXN1 KPDX
//
// Words are separated by blanks (any case; read upper case). The first and
// last words are the departure and destination airports, unless they are
// given apart (RouteEnds; a string that still begins or ends with that
// airport loses the word); either may carry its runway (KSFO/01R), the
// destination an approach, whose runway is kept (EDDL/LMA.I05R: said in a
// note). Between them:
//
//   DCT                     nothing: the next point is flown to directly
//   N0450F280, /M084F380    speed and level groups, passed over (also after a
//                           point: SEA/N0450F300)
//   48N010W, 4830N01015W    latitude/longitude points (degrees, or degrees and
//                           minutes), named as the gauge names a typed
//                           position (N48W010)
//   V23, J70, ...           an airway of the host's airway file: its fixes
//                           from the point before it to the point after it (its
//                           exit), in the direction flown
//   SEAW1, SOBRA2L/18, LGTNG2.PIE
//                           the word after the departure may be a SID, the word
//                           before the destination a STAR (a runway after "/",
//                           a transition after "."): kept as the plan's SID or
//                           STAR label; when the gauge's procedure database
//                           offers it, with its waypoints as the gauge inserts
//                           them ("SD|"/"SR|" before the identifier, placed
//                           nearest the airport within 400 nm)
//   any other word          a waypoint of the databases (of several, the one
//                           nearest the point before it, as the gauge picks),
//                           else an airport
//
// Refused with the word named, the library untouched: an unknown word, an
// airway without a point before it or an exit after it, an airway that does
// not hold the point before it or its exit, an exit before the entry on a
// one-way airway, more points than the gauge takes.
#include "flightplan/formats.h"

#include "fmc/navdata/navdata.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <deque>
#include <map>
#include <regex>
#include <set>

namespace flightplan {

using namespace detail;

namespace {

constexpr size_t MAX_ROUTE_WORDS = 1000;           // far beyond any route the gauge can hold
constexpr size_t MAX_WORD_LENGTH = 64;
constexpr double PROCEDURE_WAYPOINT_LIMIT_NM = 400; // as the gauge places a procedure's waypoints
constexpr double SAME_AIRWAY_POINT_NM = 5;          // the point before an airway is its entry this near

struct Word {
    std::string text;
    size_t number;   // from 1, in the string as given
};

bool is_speed_level(const std::string& w) {
    static const std::regex group("/?(K[0-9]{4}|N[0-9]{4}|M[0-9]{3})(F[0-9]{3}|S[0-9]{4}|A[0-9]{3}|M[0-9]{4}|VFR)");
    return std::regex_match(w, group);
}

// "48N010W", "4830N01015W": the position, or nothing.
std::optional<std::pair<double, double>> latlon_word(const std::string& w) {
    static const std::regex form("([0-9]{2})([0-9]{2})?([NS])([0-9]{3})([0-9]{2})?([EW])");
    std::smatch m;
    if (!std::regex_match(w, m, form) || m[2].matched != m[5].matched) return std::nullopt;
    double lat = std::stoi(m[1]) + (m[2].matched ? std::stoi(m[2]) / 60.0 : 0);
    double lon = std::stoi(m[4]) + (m[5].matched ? std::stoi(m[5]) / 60.0 : 0);
    if (lat > 90 || lon > 180 || (m[2].matched && (std::stoi(m[2]) >= 60 || std::stoi(m[5]) >= 60)))
        return std::nullopt;
    return std::make_pair(m[3] == "S" ? -lat : lat, m[6] == "W" ? -lon : lon);
}

// A procedure word: "SEAW1", "SOBRA2L/18", "LGTNG2.PIE".
struct ProcedureWord {
    std::string name;     // with its transition: "LGTNG2.PIE"
    std::string runway;   // "18"; "" none
};
std::optional<ProcedureWord> procedure_word(const std::string& w) {
    static const std::regex form("([A-Z]{2,6}[0-9][A-Z]?(\\.[A-Z0-9]{2,6})?)(/([0-9]{1,2}[LRC]?))?");
    std::smatch m;
    if (!std::regex_match(w, m, form)) return std::nullopt;
    return ProcedureWord{m[1], m[4]};
}

// An airport word's runway: "KSFO/01R" at either end, or at the destination
// an approach ("EDDL/LMA.I05R", "PHNL/R04L", "GCTS/TES2.I07-Y": its
// transition, a letter for its kind, the runway, a letter for its variant),
// which the gauge's plan cannot hold: its runway is kept. The airport is cut
// to its identifier; the word is left as it was when it has neither.
struct AirportEnd {
    std::string runway;     // "01R"; "" none
    std::string approach;   // "LMA.I05R" when the word named one
};
AirportEnd take_airport_end(std::string& airport, bool destination) {
    static const std::regex runway_form("([A-Z0-9]{3,4})/([0-9]{1,2}[LRC]?)");
    static const std::regex approach_form("([A-Z0-9]{3,4})/(([A-Z0-9]{2,6}\\.)?[A-Z]([0-9]{2}[LRC]?)(-[A-Z])?)");
    std::smatch m;
    AirportEnd end;
    if (std::regex_match(airport, m, runway_form)) {
        end.runway = m[2];
    } else if (destination && std::regex_match(airport, m, approach_form)) {
        end.runway = m[4];
        end.approach = m[2];
    } else {
        return end;
    }
    if (!std::isdigit(static_cast<unsigned char>(end.runway[1]))) end.runway = "0" + end.runway;
    airport = m[1];
    return end;
}

class RouteReader {
public:
    RouteReader(const Databases& db, std::vector<std::string>* notes) : db_(db), notes_(notes) {}

    Plan read(std::string_view text, const RouteEnds& ends) {
        split(text);
        size_t b = 0, e = words_.size();
        std::string from = upper(ends.from), to = upper(ends.to);
        if (!from.empty() && b < e && words_[b].text == from) ++b;
        if (!to.empty() && b < e && words_[e - 1].text == to) --e;
        if (from.empty()) {
            if (b >= e) fail("route", "no departure airport (the first word, or given apart)");
            from = words_[b++].text;
        }
        if (to.empty()) {
            if (b >= e) fail("route", "no destination airport (the last word, or given apart)");
            to = words_[--e].text;
        }
        // An airport given apart is named without a word number.
        const Word from_word{from, ends.from.empty() ? size_t{1} : size_t{0}};
        const Word to_word{to, ends.to.empty() ? words_.back().number : size_t{0}};
        // "KSFO/01R": an airport with its runway, as planners write the ends.
        AirportEnd from_end = take_airport_end(from, false), to_end = take_airport_end(to, true);
        if (!to_end.approach.empty())
            note(where(to_word) + ": the approach " + to_end.approach + " is not kept (a plan holds none); its runway " +
                 to_end.runway + " is the arrival runway");
        auto dep = db_.airport(from);
        if (!dep) fail(where(from_word), from + " is not an airport of the databases");
        auto dest = db_.airport(to);
        if (!dest) fail(where(to_word), to + " is not an airport of the databases");
        add(from, dep->lat_deg, dep->lon_deg, PointKind::Airport, from_word);
        route_.departure_runway = from_end.runway;
        route_.destination_runway = to_end.runway;

        // A SID right after the departure, a STAR right before the destination.
        if (b < e && take_procedure(words_[b], ProcedureKind::Sid, from, *dep)) ++b;
        std::optional<Word> star;
        if (b < e && procedure_word(words_[e - 1].text) && !is_point(words_[e - 1].text)) star = words_[--e];

        for (size_t i = b; i < e; ++i) {
            const Word& w = words_[i];
            if (w.text == "DCT") continue;
            if (db_.has_airway(w.text)) {
                if (i + 1 >= e || words_[i + 1].text == "DCT" || db_.has_airway(words_[i + 1].text))
                    fail(where(w), "an airway needs its exit point after it");
                follow_airway(w, words_[i + 1]);
                ++i;
                continue;
            }
            if (auto ll = latlon_word(w.text)) {
                add(latlon_name(ll->first, ll->second), ll->first, ll->second, PointKind::LatLon, w);
                continue;
            }
            // The SID's last waypoint named again is the same point.
            if (!route_.points.empty() && last_ident_ == w.text && last_is_procedure_) continue;
            if (auto r = db_.nearest_waypoint(w.text, last().lat_deg.value(), last().lon_deg.value())) {
                add(w.text, r->lat_deg, r->lon_deg, PointKind::Other, w);
                continue;
            }
            if (auto a = db_.airport(w.text)) {
                add(w.text, a->lat_deg, a->lon_deg, PointKind::Airport, w);
                continue;
            }
            fail(where(w), "unknown word: not a waypoint, airway, airport or procedure of the databases");
        }
        if (star && !take_procedure(*star, ProcedureKind::Star, to, *dest))
            fail(where(*star), "unknown word: not a waypoint, airway, airport or procedure of the databases");
        add(to, dest->lat_deg, dest->lon_deg, PointKind::Airport, to_word);
        return to_plan(route_, "route", db_, notes_);
    }

private:
    static std::string upper(std::string s) {
        for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    }

    void split(std::string_view text) {
        size_t number = 0, i = 0;
        while (i < text.size()) {
            while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
            size_t s = i;
            while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
            if (i == s) break;
            Word w{upper(std::string(text.substr(s, i - s))), ++number};
            if (w.text.size() > MAX_WORD_LENGTH) fail(where(w), "word longer than " + std::to_string(MAX_WORD_LENGTH));
            if (number > MAX_ROUTE_WORDS) fail("route", "more than " + std::to_string(MAX_ROUTE_WORDS) + " words");
            if (is_speed_level(w.text)) continue;
            // A change of speed and level at a point: "SEA/N0450F300".
            if (size_t slash = w.text.find('/'); slash != std::string::npos && slash > 0 &&
                                                 is_speed_level(w.text.substr(slash)))
                w.text.resize(slash);
            words_.push_back(std::move(w));
        }
    }

    std::string where(const Word& w) const {
        if (w.number == 0) return "route: " + w.text.substr(0, MAX_WORD_LENGTH);
        return "route: word " + std::to_string(w.number) + " (" + w.text.substr(0, MAX_WORD_LENGTH) + ")";
    }

    bool is_point(const std::string& w) const {
        return !db_.waypoints(w).empty() || db_.airport(w) || latlon_word(w) || db_.has_airway(w);
    }

    const FilePoint& last() const { return route_.points.back(); }

    void add(const std::string& ident, double lat, double lon, PointKind kind, const Word& w,
             const std::string& prefix = "") {
        FilePoint p;
        p.ident = prefix + ident;
        p.kind = kind;
        p.lat_deg = lat;
        p.lon_deg = lon;
        p.where = where(w);
        route_.points.push_back(std::move(p));
        last_ident_ = ident;
        last_is_procedure_ = !prefix.empty();
    }

    void note(const std::string& text) {
        if (notes_) notes_->push_back(text);
    }

    // A SID or STAR word: its label, and its waypoints where the gauge's
    // procedure database offers it. False when the word is neither a
    // procedure of the database nor of a procedure's form (so a waypoint).
    bool take_procedure(const Word& w, ProcedureKind kind, const std::string& airport,
                        const Databases::Record& airport_at) {
        std::optional<ProcedureWord> pw = procedure_word(w.text);
        std::vector<Procedure> offered = db_.procedures(kind, airport);
        std::string name = pw ? pw->name : w.text;
        std::string runway = pw ? pw->runway : "";
        std::vector<const Procedure*> named;
        for (const auto& p : offered)
            if (p.name == name) named.push_back(&p);
        if (named.empty() && name.find('.') != std::string::npos)
            for (const auto& p : offered)
                if (p.name == name.substr(0, name.find('.'))) named.push_back(&p);
        if (named.empty() && (!pw || is_point(w.text))) return false;

        bool sid = kind == ProcedureKind::Sid;
        const char* what = sid ? "SID" : "STAR";
        std::string label = procedure_label(name, runway);
        if (!named.empty()) {
            const Procedure* chosen = nullptr;
            std::string both = runway.empty() ? "" : runway.substr(0, runway.find_first_of("LRC")) + "B";
            for (const std::string& q : {runway, both, std::string("ALL")})
                for (const auto* p : named)
                    if (!chosen && !q.empty() && p->qualifier == q) chosen = p;
            if (!chosen) {
                chosen = named.front();
                bool alike = true;
                for (const auto* p : named) alike = alike && p->waypoints == chosen->waypoints;
                if (!alike)
                    note(where(w) + ": " + what + " " + name + " has " + std::to_string(named.size()) +
                         " records; the first, for " + chosen->qualifier + ", taken" +
                         (runway.empty() ? " (no runway given)" : " (none for runway " + runway + ")"));
            }
            label = procedure_label(chosen->name, chosen->qualifier);
            std::vector<FilePoint> points;
            for (const std::string& ident : chosen->waypoints) {
                auto r = db_.nearest_waypoint(ident, airport_at.lat_deg, airport_at.lon_deg, PROCEDURE_WAYPOINT_LIMIT_NM);
                if (!r) {
                    note(where(w) + ": " + ident + " is not in the databases within 400 nm of " + airport +
                         "; left out, as the gauge leaves it out");
                    continue;
                }
                // The STAR's first waypoint named just before it is that point.
                if (!sid && points.empty() && route_.points.size() > 1 && !last_is_procedure_ && last_ident_ == ident)
                    route_.points.pop_back();
                add(ident, r->lat_deg, r->lon_deg, PointKind::Other, w, sid ? SID_PREFIX : STAR_PREFIX);
                points.push_back(route_.points.back());
            }
        }
        (sid ? route_.sid : route_.star) = label;
        if (!runway.empty()) (sid ? route_.departure_runway : route_.destination_runway) = runway;
        return true;
    }

    // The fixes of airway `w` from the last point to `exit`, the exit
    // included, in the direction flown.
    void follow_airway(const Word& w, const Word& exit) {
        using Point = Databases::AirwayPoint;
        auto key = [](const Point& p) {
            char s[96];
            snprintf(s, sizeof s, "%s %.6f %.6f", p.ident.c_str(), p.lat_deg, p.lon_deg);
            return std::string(s);
        };
        const auto& legs = db_.airway(w.text);
        std::map<std::string, std::vector<const Point*>> next, previous;
        std::map<std::string, const Point*> points;
        for (const auto& leg : legs) {
            next[key(leg.from)].push_back(&leg.to);
            previous[key(leg.to)].push_back(&leg.from);
            points[key(leg.from)] = &leg.from;
            points[key(leg.to)] = &leg.to;
        }
        // The entry: the airway's point of the last point's name nearest it.
        const Point* entry = nullptr;
        double entry_nm = 0;
        for (const auto& [k, p] : points) {
            if (p->ident != last_ident_) continue;
            double nm = leg_geometry(last().lat_deg.value(), last().lon_deg.value(), p->lat_deg, p->lon_deg).distance;
            if (!entry || nm < entry_nm) entry = p, entry_nm = nm;
        }
        if (!entry || entry_nm > SAME_AIRWAY_POINT_NM)
            fail(where(w), "the airway does not hold " + last_ident_ + ", the point before it");
        bool exit_on_airway = false;
        for (const auto& [k, p] : points) exit_on_airway = exit_on_airway || p->ident == exit.text;
        if (!exit_on_airway) fail(where(w), "the airway does not hold " + exit.text + ", the point after it");

        // Fewest legs from the entry to a point named as the exit.
        auto search = [&](const std::map<std::string, std::vector<const Point*>>& links) {
            std::map<std::string, const Point*> came_from;
            std::deque<const Point*> queue{entry};
            came_from[key(*entry)] = nullptr;
            while (!queue.empty()) {
                const Point* p = queue.front();
                queue.pop_front();
                if (p != entry && p->ident == exit.text) {
                    std::vector<const Point*> path;
                    for (const Point* q = p; q != entry; q = came_from[key(*q)]) path.insert(path.begin(), q);
                    return path;
                }
                auto it = links.find(key(*p));
                if (it == links.end()) continue;
                for (const Point* n : it->second)
                    if (came_from.try_emplace(key(*n), p).second) queue.push_back(n);
            }
            return std::vector<const Point*>{};
        };
        std::vector<const Point*> path = search(next);
        if (path.empty()) {
            if (!search(previous).empty())
                fail(where(w), exit.text + " comes before " + last_ident_ + " on the one-way airway");
            fail(where(w), "the airway does not lead from " + last_ident_ + " to " + exit.text);
        }
        for (const Point* p : path) {
            add(p->ident, p->lat_deg, p->lon_deg, PointKind::Fix, p == path.back() ? exit : w);
            // Far past what the gauge takes: stop before the path grows the route without end.
            if (route_.points.size() > MAX_ENTRIES)
                fail("route", "more than " + std::to_string(MAX_ENTRIES) + " points, the gauge takes at most " +
                                  std::to_string(MAX_ENTRIES));
        }
    }

    const Databases& db_;
    std::vector<std::string>* notes_;
    std::vector<Word> words_;
    FileRoute route_;
    std::string last_ident_;          // the last point's identifier without a procedure prefix
    bool last_is_procedure_ = false;
};

} // namespace

Plan read_route_string(std::string_view route, const RouteEnds& ends, const Databases& db,
                       std::vector<std::string>* notes) {
    return RouteReader(db, notes).read(route, ends);
}

} // namespace flightplan
