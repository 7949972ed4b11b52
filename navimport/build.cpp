// Building the gauge's databases from the records read.
//
// What the gauge's readers need, and so what is written here:
//
// navdata.fmc — one record per line, eight words: identifier, description,
//   then latitude and longitude each as hemisphere, degrees, minutes
//   ("SEA VOR_SEATTLE_VORTAC N 47 26.122 W 122 18.577"). The gauge scans the
//   file from the start and only sees the first run of lines with the
//   identifier, so the file is sorted by identifier (byte order; within one
//   identifier by the rest of the line) and an identifier has at most 12
//   lines. Of more than 12 records the 12 that spread best are kept (the
//   first, then each time the one farthest from all kept so far), so that the
//   nearest-match rule of procedure waypoints still finds a close one almost
//   everywhere.
// airdata.fmc — per airport the airport line (identifier, name word,
//   position), one line per runway end ("16L 11901 ASPH 110.30": ident,
//   length in feet, surface, ILS frequency or "---.--"), and the terminator
//   "- - - -" whose one-character third word ends the list. At most 15 runway
//   ends; beyond that the shortest runways are left out whole. Airports are
//   sorted by identifier.
// siddata.fmc / stardata.fmc — per airport its records
//   "KSEA NAME QUALIFIER COUNT WPT1 .. WPTn" one after another, then one
//   closing record "KSEA END - 0": the gauge never offers the last record it
//   reads for an airport, so the closing record keeps every real one visible.
//   At most 48 procedures per airport (the SIDs/STARs pages show 48) and 12
//   waypoints per procedure, each of which has a navdata.fmc record within
//   400 nm of the airport (the gauge takes no farther match).
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <charconv>
#include <unordered_set>
#include <thread>
#include <unordered_map>

#include "navimport/internal.h"

namespace navimport {

using namespace detail;

namespace {

constexpr size_t WORD_MAX = 26;            // longest word the gauge reads whole
constexpr size_t PROCEDURE_IDENT_MAX = 23; // leaves room for the "SD|"/"SR|" prefix
constexpr size_t AIRPORT_IDENT_MAX = 4;    // the ROUTE page takes no longer entry
constexpr size_t LATLON_FORM_LENGTH = 8;   // "N..."/"S..." this long is read as a typed position
constexpr int MAX_PER_IDENT = 12;          // rows of the gauge's match table
constexpr int MAX_RUNWAY_ENDS = 15;        // the terminator must come within 16 records
constexpr int MAX_PROCEDURES = 48;         // procedures the SIDs/STARs pages show
constexpr int MAX_PROCEDURE_WAYPOINTS = 12;
constexpr double NEAREST_LIMIT_NM = 400.0; // a procedure waypoint farther away is never taken
constexpr double COLOCATED_NM = 1.0;       // a DME this near its VOR/NDB/localizer is part of it
constexpr const char* NO_FREQUENCY = "---.--";  // six characters, like "110.30"
constexpr const char* TERMINATOR = "- - - -";

bool printable_word(std::string_view w) {
    if (w.empty()) return false;
    for (char c : w) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7f) return false;
    }
    return true;
}

bool reads_as_latlon(std::string_view ident) {
    return ident.size() >= LATLON_FORM_LENGTH && (ident[0] == 'N' || ident[0] == 'S');
}

// Why an identifier cannot be a navdata.fmc identifier; empty when it can.
std::string ident_problem(std::string_view ident, size_t max_length) {
    if (!printable_word(ident)) return "identifier with non-ASCII or control bytes";
    if (ident.size() > max_length) return "identifier longer than " + std::to_string(max_length) + " characters";
    if (reads_as_latlon(ident)) return "identifier the FMC would read as a typed latitude/longitude";
    return {};
}

bool valid_position(double lat, double lon) {
    return std::isfinite(lat) && std::isfinite(lon) && std::fabs(lat) <= 90.0 && std::fabs(lon) <= 180.0;
}

// "N 47 26.122": hemisphere, whole degrees, minutes to a thousandth (about
// 2 m), rounded once so that 59.9996 minutes carry into the degrees.
void append_coordinate(std::string& out, double value, char positive, char negative) {
    long long thousandths = std::llround(std::fabs(value) * 60000.0);
    char hemi = (value < 0 && thousandths != 0) ? negative : positive;
    long long degrees = thousandths / 60000, rest = thousandths % 60000;
    // Formatted by hand: this runs for every record of the world.
    char buf[32];
    char* p = buf;
    *p++ = hemi;
    *p++ = ' ';
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + degrees % 10);
        degrees /= 10;
    } while (degrees > 0);
    while (n > 0) *p++ = digits[--n];
    *p++ = ' ';
    long long minutes = rest / 1000, fraction = rest % 1000;
    *p++ = static_cast<char>('0' + minutes / 10);
    *p++ = static_cast<char>('0' + minutes % 10);
    *p++ = '.';
    *p++ = static_cast<char>('0' + fraction / 100);
    *p++ = static_cast<char>('0' + fraction / 10 % 10);
    *p++ = static_cast<char>('0' + fraction % 10);
    out.append(buf, static_cast<size_t>(p - buf));
}

void append_position(std::string& out, double lat, double lon) {
    append_coordinate(out, lat, 'N', 'S');
    out += ' ';
    append_coordinate(out, lon, 'E', 'W');
}

struct RegionTest {
    const Region& region;
    std::vector<std::pair<double, double>> centres;  // around_airports

    bool contains(double lat, double lon) const {
        switch (region.kind) {
        case Region::Kind::world:
            return true;
        case Region::Kind::box:
            if (lat < region.south || lat > region.north) return false;
            if (region.west <= region.east) return lon >= region.west && lon <= region.east;
            return lon >= region.west || lon <= region.east;  // across the 180th meridian
        case Region::Kind::around_airports:
            for (auto [clat, clon] : centres)
                if (distance_nm(lat, lon, clat, clon) <= region.radius_nm) return true;
            return false;
        }
        return false;
    }
};

// The airport's reference position: the 1100 datum when given, else the
// centre of the box around its runway ends, else (no land runways) where its
// water runway, helipad or tower viewpoint is.
bool reference_position(Airport& a) {
    if (a.has_datum_lat && a.has_datum_lon && valid_position(a.datum_lat, a.datum_lon)) {
        a.lat = a.datum_lat;
        a.lon = a.datum_lon;
        return true;
    }
    if (a.runways.empty()) {
        a.lat = a.fallback_lat;
        a.lon = a.fallback_lon;
        return a.has_fallback && valid_position(a.lat, a.lon);
    }
    double lat_min = 90, lat_max = -90, lon_min = 0, lon_max = 0;
    double lon0 = a.runways[0].end[0].lon;  // longitudes relative to it, so the 180th meridian does no harm
    for (const Runway& r : a.runways)
        for (const RunwayEnd& e : r.end) {
            double dl = std::remainder(e.lon - lon0, 360.0);
            lat_min = std::min(lat_min, e.lat);
            lat_max = std::max(lat_max, e.lat);
            lon_min = std::min(lon_min, dl);
            lon_max = std::max(lon_max, dl);
        }
    a.lat = (lat_min + lat_max) / 2;
    a.lon = std::remainder(lon0 + (lon_min + lon_max) / 2, 360.0);
    if (a.lon == -180.0) a.lon = 180.0;
    return valid_position(a.lat, a.lon);
}

const char* surface_word(int code) {
    if (code == 1 || (code >= 20 && code <= 38)) return "ASPH";
    if (code == 2 || (code >= 50 && code <= 57)) return "CONC";
    switch (code) {
    case 3: return "TURF";
    case 4: return "DIRT";
    case 5: return "GRVL";
    case 12: return "LAKE";
    case 13: return "WATR";
    case 14: return "SNOW";
    case 15: return "TRNS";
    default: return "UNKN";
    }
}

std::string frequency_text(int freq) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%d.%02d", freq / 100, freq % 100);
    return buf;
}

// One navdata.fmc line under construction; its text lives in one shared
// buffer (one allocation for the whole world instead of one per line).
struct NavLine {
    std::string_view text;
    std::string_view ident() const { return text.substr(0, text.find(' ')); }
    double lat, lon;
};
constexpr size_t NAV_LINE_MAX = 80;  // identifier, description (26 each), position (24), blanks

// Of the lines `members` (indices into lines), up to MAX_PER_IDENT spread as
// far apart as possible: the first, then repeatedly the one farthest from all
// chosen so far. Returns the chosen members in their order.
std::vector<size_t> spread_choice(const std::vector<NavLine>& lines, const std::vector<size_t>& members) {
    size_t count = members.size();
    std::vector<double> nearest(count);
    std::vector<bool> taken(count, false);
    const NavLine& first = lines[members[0]];
    taken[0] = true;
    for (size_t i = 0; i < count; ++i)
        nearest[i] = distance_nm(first.lat, first.lon, lines[members[i]].lat, lines[members[i]].lon);
    for (int picked = 1; picked < MAX_PER_IDENT; ++picked) {
        size_t best = count;
        for (size_t i = 0; i < count; ++i)
            if (!taken[i] && (best == count || nearest[i] > nearest[best])) best = i;
        if (best == count) break;
        taken[best] = true;
        const NavLine& b = lines[members[best]];
        for (size_t i = 0; i < count; ++i)
            nearest[i] = std::min(nearest[i], distance_nm(b.lat, b.lon, lines[members[i]].lat, lines[members[i]].lon));
    }
    std::vector<size_t> chosen;
    for (size_t i = 0; i < count; ++i)
        if (taken[i]) chosen.push_back(members[i]);
    return chosen;
}

struct OutputFile {
    std::string name;
    std::string text;
};

// Everything about the procedures of one kind.
enum class SegmentClass { runway, common, enroute, none };

SegmentClass classify(char route_type, bool sid) {
    // ARINC 424 route types: SIDs 1/4/F/T runway transition, 2/5/M common
    // route, 3/6/S/V en-route transition (0 is an engine-out SID); STARs
    // 1/4/7/F en-route transition, 2/5/8/M common route, 3/6/9/S runway
    // transition.
    std::string_view runway = sid ? "14FT" : "369S";
    std::string_view common = sid ? "25M" : "258M";
    std::string_view enroute = sid ? "36SV" : "147F";
    if (runway.find(route_type) != std::string_view::npos) return SegmentClass::runway;
    if (common.find(route_type) != std::string_view::npos) return SegmentClass::common;
    if (enroute.find(route_type) != std::string_view::npos) return SegmentClass::enroute;
    return SegmentClass::none;
}

// "RW16L" -> "16L"; "ALL" and empty -> "ALL".
std::string runway_qualifier(const std::string& transition) {
    if (transition.size() > 2 && transition.compare(0, 2, "RW") == 0 &&
        transition[2] >= '0' && transition[2] <= '9')
        return transition.substr(2);
    if (transition.empty()) return "ALL";
    return transition;
}

struct ProcedureRecordOut {
    std::string name, qualifier;
    std::vector<std::string> fixes;
};

std::vector<ProcedureRecordOut> expand_procedure(const CifpProcedure& proc, bool sid) {
    std::vector<const ProcedureSegment*> runways, commons, enroutes;
    for (const ProcedureSegment& s : proc.segments) {
        switch (classify(s.route_type, sid)) {
        case SegmentClass::runway: runways.push_back(&s); break;
        case SegmentClass::common: commons.push_back(&s); break;
        case SegmentClass::enroute: enroutes.push_back(&s); break;
        case SegmentClass::none: break;
        }
    }
    static const ProcedureSegment empty{};
    if (commons.empty()) commons.push_back(&empty);
    std::vector<ProcedureRecordOut> out;
    for (const ProcedureSegment* c : commons) {
        std::vector<const ProcedureSegment*> rw = runways;
        ProcedureSegment pseudo;  // a common route that names its runway itself
        if (rw.empty()) {
            pseudo.transition = c->transition;
            rw.push_back(&pseudo);
        }
        for (const ProcedureSegment* r : rw) {
            std::vector<const ProcedureSegment*> en = enroutes;
            if (en.empty()) en.push_back(nullptr);
            for (const ProcedureSegment* e : en) {
                ProcedureRecordOut rec;
                rec.name = proc.ident;
                if (e) rec.name += "." + e->transition;
                rec.qualifier = runway_qualifier(r->transition);
                const ProcedureSegment* order[3] = {r, c, e};
                if (!sid) std::swap(order[0], order[2]);  // arrivals: en route, common, runway
                for (const ProcedureSegment* s : order) {
                    if (!s) continue;
                    for (const std::string& f : s->fixes)
                        if (rec.fixes.empty() || rec.fixes.back() != f) rec.fixes.push_back(f);
                }
                out.push_back(std::move(rec));
            }
        }
    }
    return out;
}

// navdata.fmc from the fixes and navaids read, with what was left out.
struct NavdataOut {
    std::string text;
    // Kept positions by identifier, for checking procedure waypoints (only
    // filled when there are procedures).
    std::unordered_map<std::string, std::vector<std::pair<double, double>>> kept;
    Tally rejected, merged;
    long records = 0, idents = 0, outside_region = 0;
};

void build_navdata(const NavData& nav, const FixData& fix, const RegionTest& region, bool want_procedures,
                   NavdataOut& out) {
    // Positions of the VORs, NDBs and localizers by identifier, to fold the
    // DME of a co-located pair into its partner.
    std::unordered_map<std::string, std::vector<std::pair<double, double>>> partners;
    for (const Point& p : nav.points)
        if (p.nav_type != 12 && p.nav_type != 13) partners[p.ident].emplace_back(p.lat, p.lon);

    std::vector<NavLine> lines;
    lines.reserve(fix.points.size() + nav.points.size());
    // Reserved once for the longest possible lines, so the views into it stay
    // valid; only the pages written are ever touched.
    std::string arena;
    arena.reserve(lines.capacity() * NAV_LINE_MAX);
    auto take_point = [&](const Point& p) {
        if (!valid_position(p.lat, p.lon)) {
            out.rejected.add("position out of range", p.ident);
            return;
        }
        if (!region.contains(p.lat, p.lon)) {
            ++out.outside_region;
            return;
        }
        std::string why = ident_problem(p.ident, WORD_MAX);
        if (!why.empty()) {
            out.rejected.add(why, p.ident);
            return;
        }
        if (p.nav_type == 12 || p.nav_type == 13) {
            auto it = partners.find(p.ident);
            if (it != partners.end())
                for (auto [lat, lon] : it->second)
                    if (distance_nm(lat, lon, p.lat, p.lon) <= COLOCATED_NM) {
                        out.merged.add("DME of a co-located VOR, NDB or localizer", p.ident);
                        return;
                    }
        }
        size_t start = arena.size();
        arena += p.ident;
        arena += ' ';
        arena += p.desc;
        arena += ' ';
        append_position(arena, p.lat, p.lon);
        lines.push_back(NavLine{std::string_view(arena).substr(start), p.lat, p.lon});
    };
    for (const Point& p : fix.points) take_point(p);
    for (const Point& p : nav.points) take_point(p);
    // Identifiers hold no blank and no byte below '!', so sorting whole lines
    // sorts by identifier first.
    std::sort(lines.begin(), lines.end(), [](const NavLine& a, const NavLine& b) { return a.text < b.text; });

    std::string& navdata = out.text;
    navdata.reserve(lines.size() * 44);
    std::vector<size_t> members;
    for (size_t i = 0; i < lines.size();) {
        size_t j = i + 1;
        while (j < lines.size() && lines[j].ident() == lines[i].ident()) ++j;
        // Identical lines (the same fix listed twice) are one record.
        members.clear();
        for (size_t k = i; k < j; ++k) {
            if (k > i && lines[k].text == lines[k - 1].text) {
                out.merged.add("duplicate record", lines[k].ident());
                continue;
            }
            members.push_back(k);
        }
        if (members.size() > static_cast<size_t>(MAX_PER_IDENT)) {
            size_t all = members.size();
            members = spread_choice(lines, members);
            out.rejected.add("more than 12 records with one identifier (the 12 spread widest kept)",
                         lines[i].ident(), static_cast<long>(all - members.size()));
        }
        std::vector<std::pair<double, double>>* positions =
            want_procedures ? &out.kept[std::string(lines[i].ident())] : nullptr;
        for (size_t k : members) {
            navdata += lines[k].text;
            navdata += '\n';
            if (positions) positions->emplace_back(lines[k].lat, lines[k].lon);
            ++out.records;
        }
        ++out.idents;
        i = j;
    }

}

}  // namespace

Sources flightgear_sources(const std::string& fg_root) {
    return Sources{fg_root + "/Airports/apt.dat.gz", fg_root + "/Navaids/nav.dat.gz",
                   fg_root + "/Navaids/fix.dat.gz", {}};
}

Sources xplane_sources(const std::string& root) {
    Sources s{root + "/Resources/default scenery/default apt dat/Earth nav data/apt.dat",
              root + "/Resources/default data/earth_nav.dat",
              root + "/Resources/default data/earth_fix.dat",
              root + "/Resources/default data/CIFP"};
    std::error_code ec;
    if (!std::filesystem::is_directory(s.cifp_dir, ec)) s.cifp_dir.clear();  // older versions have none
    return s;
}

Report import_navdata(const Options& options) {
    Report report;
    Tally rejected, merged;
    const ProgressFn& progress = options.progress;
    std::string error;
    auto fail = [&](const std::string& why) {
        report.ok = false;
        report.error = why;
        return report;
    };

    for (const std::string* p : {&options.sources.apt, &options.sources.nav, &options.sources.fix})
        if (p->empty()) return fail("apt.dat, nav.dat and fix.dat must all be given");
    if (options.region.kind == Region::Kind::around_airports &&
        (options.region.airports.empty() || !(options.region.radius_nm > 0)))
        return fail("a region around airports needs at least one airport and a radius above 0 nm");
    if (options.region.kind == Region::Kind::box &&
        !(options.region.south <= options.region.north))
        return fail("the region box has its south edge north of its north edge");

    // nav.dat and fix.dat are read on a second thread while apt.dat, by far
    // the largest, is read on this one.
    NavData nav;
    FixData fix;
    Tally nav_rejected;
    std::string nav_error;
    bool nav_ok = false;
    std::mutex progress_lock;
    ProgressFn shared_progress;
    if (progress)
        shared_progress = [&](const std::string& stage, double f) {
            std::lock_guard<std::mutex> hold(progress_lock);
            progress(stage, f);
        };
    // Unless the region is drawn around airports, navdata.fmc needs nothing
    // from apt.dat and is built on that thread too.
    const bool want_procedures = !options.sources.cifp_dir.empty();
    const bool region_needs_airports = options.region.kind == Region::Kind::around_airports;
    RegionTest region{options.region, {}};
    NavdataOut navout;
    std::thread nav_reader([&] {
        nav_ok = read_nav(options.sources.nav, nav, nav_rejected, nav_error, shared_progress) &&
                 read_fix(options.sources.fix, fix, nav_rejected, nav_error, shared_progress);
        if (nav_ok && !region_needs_airports) build_navdata(nav, fix, region, want_procedures, navout);
    });
    AptData apt;
    bool apt_ok = read_apt(options.sources.apt, apt, rejected, error, shared_progress);
    nav_reader.join();
    if (!apt_ok) return fail(error);
    if (!nav_ok) return fail(nav_error);
    rejected.merge(nav_rejected);
    report.apt_version = apt.version;
    report.nav_version = nav.version;
    report.fix_version = fix.version;

    // --- The region may be drawn around airports. ---------------------------
    std::vector<bool> has_position(apt.airports.size());
    // Airports by identifier (the first of each), for the region's centres
    // and the CIFP files' airports.
    std::unordered_map<std::string, size_t> first_airport;
    for (size_t i = 0; i < apt.airports.size(); ++i) {
        has_position[i] = reference_position(apt.airports[i]);
        if (region_needs_airports || want_procedures) first_airport.emplace(apt.airports[i].ident, i);
    }
    for (const std::string& id : options.region.airports) {
        auto it = first_airport.find(id);
        if (options.region.kind != Region::Kind::around_airports) break;
        if (it == first_airport.end() || !has_position[it->second])
            return fail("region airport " + id + " is not in " + options.sources.apt + " (or has no position)");
        region.centres.emplace_back(apt.airports[it->second].lat, apt.airports[it->second].lon);
    }

    if (progress) progress("writing", 0.0);
    if (region_needs_airports) build_navdata(nav, fix, region, want_procedures, navout);
    rejected.merge(navout.rejected);
    merged.merge(navout.merged);
    report.outside_region += navout.outside_region;
    report.navdata_records = navout.records;
    report.navdata_idents = navout.idents;
    std::string navdata = std::move(navout.text);
    const auto& kept = navout.kept;

    // --- airdata.fmc ---------------------------------------------------------
    // The frequency of each runway end: its ILS localizer, else any localizer.
    std::unordered_map<std::string, const Localizer*> localizer_of;
    for (const Localizer& loc : nav.localizers) {
        std::string key = loc.airport + ' ' + loc.runway;
        auto [it, inserted] = localizer_of.emplace(key, &loc);
        if (!inserted && !it->second->ils && loc.ils) it->second = &loc;
    }

    std::vector<Airport*> chosen;
    for (size_t i = 0; i < apt.airports.size(); ++i) {
        Airport& a = apt.airports[i];
        if (a.row_code != 1) {
            if (!has_position[i] || region.contains(a.lat, a.lon))
                rejected.add("seaplane base or heliport (no land runways)", a.ident);
            else
                ++report.outside_region;
            continue;
        }
        if (!has_position[i] || a.runways.empty()) {
            if (has_position[i] && !region.contains(a.lat, a.lon)) {
                ++report.outside_region;
                continue;
            }
            rejected.add("airport without land runways", a.ident);
            continue;
        }
        if (!region.contains(a.lat, a.lon)) {
            ++report.outside_region;
            continue;
        }
        if (!printable_word(a.ident)) {
            rejected.add("airport identifier with non-ASCII or control bytes", a.ident);
            continue;
        }
        if (a.ident.size() > AIRPORT_IDENT_MAX) {
            rejected.add("airport identifier longer than 4 characters", a.ident);
            continue;
        }
        // Runways whose designators the gauge cannot show are left out.
        std::vector<Runway> usable;
        for (const Runway& r : a.runways) {
            bool ok = true;
            for (const RunwayEnd& e : r.end)
                ok = ok && printable_word(e.ident) && e.ident.size() <= WORD_MAX &&
                     valid_position(e.lat, e.lon);
            if (ok)
                usable.push_back(r);
            else
                rejected.add("runway with an unusable designator or position", a.ident);
        }
        if (usable.empty()) {
            rejected.add("airport without land runways", a.ident);
            continue;
        }
        // Too many ends: leave out the shortest runways, keeping file order.
        while (usable.size() * 2 > static_cast<size_t>(MAX_RUNWAY_ENDS)) {
            auto shortest = std::min_element(usable.begin(), usable.end(), [](const Runway& x, const Runway& y) {
                return x.length_ft < y.length_ft;
            });
            rejected.add("runway ends beyond 15 at one airport (shortest runways left out)",
                         a.ident + " " + shortest->end[0].ident + "/" + shortest->end[1].ident, 2);
            usable.erase(shortest);
        }
        a.runways = std::move(usable);
        chosen.push_back(&a);
    }
    // Sorted by identifier; of an airport listed twice the first in the file
    // stays (the gauge would only ever find the first).
    std::stable_sort(chosen.begin(), chosen.end(),
                     [](const Airport* x, const Airport* y) { return x->ident < y->ident; });
    size_t kept_airports = 0;
    for (size_t i = 0; i < chosen.size(); ++i) {
        if (kept_airports > 0 && chosen[kept_airports - 1]->ident == chosen[i]->ident) {
            rejected.add("airport listed twice (the first kept)", chosen[i]->ident);
            continue;
        }
        chosen[kept_airports++] = chosen[i];
    }
    chosen.resize(kept_airports);

    std::string airdata;
    airdata.reserve(chosen.size() * 160);
    std::unordered_map<std::string, const Airport*> written_airports;
    // The gauge compares the first word of every line, runway and terminator
    // lines included, and stops at the first equal one: an airport named like
    // a runway end written before it would be found on that runway line.
    std::unordered_set<std::string> first_words_so_far{"-"};
    for (const Airport* a : chosen) {
        if (first_words_so_far.count(a->ident)) {
            rejected.add("airport identifier equal to an earlier runway designator", a->ident);
            continue;
        }
        for (const Runway& r : a->runways)
            for (const RunwayEnd& e : r.end) first_words_so_far.insert(e.ident);
        airdata += a->ident;
        airdata += ' ';
        airdata += description_word("", a->name);
        airdata += ' ';
        append_position(airdata, a->lat, a->lon);
        airdata += '\n';
        for (const Runway& r : a->runways) {
            for (const RunwayEnd& e : r.end) {
                char length[24];
                auto done = std::to_chars(length, length + sizeof length, std::llround(r.length_ft));
                *done.ptr = '\0';
                auto loc = localizer_of.find(a->ident + ' ' + e.ident);
                airdata += e.ident;
                airdata += ' ';
                airdata += length;
                airdata += ' ';
                airdata += surface_word(r.surface);
                airdata += ' ';
                if (loc != localizer_of.end()) {
                    airdata += frequency_text(loc->second->freq);
                    ++report.runway_ends_with_ils;
                } else {
                    airdata += NO_FREQUENCY;
                }
                airdata += '\n';
                ++report.runway_ends;
            }
        }
        airdata += TERMINATOR;
        airdata += '\n';
        ++report.airports;
        if (want_procedures) written_airports.emplace(a->ident, a);
    }

    // --- siddata.fmc / stardata.fmc -----------------------------------------
    std::vector<OutputFile> outputs{{"navdata.fmc", std::move(navdata)}, {"airdata.fmc", std::move(airdata)}};
    if (!options.sources.cifp_dir.empty()) {
        namespace fs = std::filesystem;
        std::error_code ec;
        if (!fs::is_directory(options.sources.cifp_dir, ec))
            return fail("CIFP folder " + options.sources.cifp_dir + " not found");
        std::vector<std::pair<std::string, std::string>> files;  // airport, path
        for (const auto& entry : fs::directory_iterator(options.sources.cifp_dir, ec)) {
            std::string ext = entry.path().extension().string();
            std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
            if (!entry.is_regular_file() || ext != ".dat") continue;
            files.emplace_back(entry.path().stem().string(), entry.path().string());
        }
        if (ec) return fail("cannot list " + options.sources.cifp_dir + ": " + ec.message());
        std::sort(files.begin(), files.end());
        std::string text[2];  // SIDs, STARs
        long* counts[2] = {&report.sids, &report.stars};
        for (size_t fi = 0; fi < files.size(); ++fi) {
            if (progress && (fi % 256) == 0) progress("CIFP", static_cast<double>(fi) / files.size());
            auto ap = written_airports.find(files[fi].first);
            if (ap == written_airports.end()) {
                // Out of the region, or an airport airdata.fmc does not hold:
                // its procedures could never be loaded.
                if (first_airport.count(files[fi].first)) {
                    const Airport& a = apt.airports[first_airport[files[fi].first]];
                    if (a.row_code == 1 && !a.runways.empty() && !region.contains(a.lat, a.lon)) {
                        ++report.outside_region;
                        continue;
                    }
                }
                rejected.add("procedures of an airport not in airdata.fmc", files[fi].first);
                continue;
            }
            const Airport& airport = *ap->second;
            CifpAirport cifp;
            if (!read_cifp_file(files[fi].second, files[fi].first, cifp, error)) return fail(error);
            for (int kind = 0; kind < 2; ++kind) {
                bool sid = kind == 0;
                std::vector<ProcedureRecordOut> records;
                for (const CifpProcedure& proc : sid ? cifp.sids : cifp.stars) {
                    for (ProcedureRecordOut& rec : expand_procedure(proc, sid)) {
                        std::string example = airport.ident + " " + rec.name + " " + rec.qualifier;
                        if (!printable_word(rec.name) || rec.name.size() > WORD_MAX ||
                            !printable_word(rec.qualifier) || rec.qualifier.size() > WORD_MAX) {
                            rejected.add("procedure name or qualifier unusable", example);
                            continue;
                        }
                        if (rec.fixes.empty()) {
                            rejected.add("procedure without named waypoints", example);
                            continue;
                        }
                        if (rec.fixes.size() > static_cast<size_t>(MAX_PROCEDURE_WAYPOINTS)) {
                            rejected.add("procedure with more than 12 waypoints", example);
                            continue;
                        }
                        std::string why;
                        for (const std::string& f : rec.fixes) {
                            if (!ident_problem(f, PROCEDURE_IDENT_MAX).empty()) {
                                why = "procedure waypoint identifier unusable";
                                break;
                            }
                            auto it = kept.find(f);
                            bool near = false;
                            if (it != kept.end())
                                for (auto [lat, lon] : it->second)
                                    near = near || distance_nm(airport.lat, airport.lon, lat, lon) < NEAREST_LIMIT_NM;
                            if (!near) {
                                why = "procedure waypoint not in navdata.fmc within 400 nm";
                                break;
                            }
                        }
                        if (!why.empty()) {
                            rejected.add(why, example);
                            continue;
                        }
                        if (records.size() >= static_cast<size_t>(MAX_PROCEDURES)) {
                            rejected.add("procedures beyond 48 at one airport", example);
                            continue;
                        }
                        records.push_back(std::move(rec));
                    }
                }
                if (records.empty()) continue;
                for (const ProcedureRecordOut& rec : records) {
                    text[kind] += airport.ident + ' ' + rec.name + ' ' + rec.qualifier + ' ' +
                                  std::to_string(rec.fixes.size());
                    for (const std::string& f : rec.fixes) text[kind] += ' ' + f;
                    text[kind] += '\n';
                }
                text[kind] += airport.ident + " END - 0\n";
                *counts[kind] += static_cast<long>(records.size());
            }
        }
        outputs.push_back({"siddata.fmc", std::move(text[0])});
        outputs.push_back({"stardata.fmc", std::move(text[1])});
        report.procedures_written = true;
    }

    // --- Write: all files under temporary names first, then rename. ---------
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(options.output_dir, ec);
    std::vector<fs::path> temps;
    auto remove_temps = [&] {
        for (const fs::path& t : temps) fs::remove(t, ec);
    };
    for (const OutputFile& out : outputs) {
        fs::path tmp = fs::path(options.output_dir) / (out.name + ".tmp");
        temps.push_back(tmp);
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f.write(out.text.data(), static_cast<std::streamsize>(out.text.size()));
        f.flush();
        if (!f) {
            remove_temps();
            return fail("cannot write " + tmp.string());
        }
    }
    for (size_t i = 0; i < outputs.size(); ++i) {
        fs::path final_path = fs::path(options.output_dir) / outputs[i].name;
        fs::rename(temps[i], final_path, ec);
        if (ec) {
            remove_temps();
            return fail("cannot replace " + final_path.string() + ": " + ec.message());
        }
        report.files_written.push_back(final_path.string());
    }
    if (progress) progress("writing", 1.0);

    report.rejected = rejected.list();
    report.merged = merged.list();
    report.ok = true;
    return report;
}

std::string format_report(const Report& r) {
    std::string s;
    if (!r.ok) return "import failed: " + r.error + "\n";
    char buf[256];
    std::snprintf(buf, sizeof buf, "inputs: apt.dat %d, nav.dat %d, fix.dat %d\n", r.apt_version, r.nav_version,
                  r.fix_version);
    s += buf;
    std::snprintf(buf, sizeof buf, "navdata.fmc: %ld records, %ld identifiers\n", r.navdata_records, r.navdata_idents);
    s += buf;
    std::snprintf(buf, sizeof buf, "airdata.fmc: %ld airports, %ld runway ends (%ld with ILS frequency)\n", r.airports,
                  r.runway_ends, r.runway_ends_with_ils);
    s += buf;
    if (r.procedures_written) {
        std::snprintf(buf, sizeof buf, "siddata.fmc: %ld SIDs; stardata.fmc: %ld STARs\n", r.sids, r.stars);
        s += buf;
    } else {
        s += "siddata.fmc, stardata.fmc: not written (no CIFP folder given)\n";
    }
    if (r.outside_region > 0) {
        std::snprintf(buf, sizeof buf, "outside the region: %ld records\n", r.outside_region);
        s += buf;
    }
    auto list = [&](const char* title, const std::vector<ReasonCount>& reasons) {
        if (reasons.empty()) return;
        s += title;
        for (const ReasonCount& rc : reasons) {
            std::snprintf(buf, sizeof buf, "  %7ld  %s", rc.count, rc.reason.c_str());
            s += buf;
            if (!rc.examples.empty()) {
                s += " (e.g.";
                for (const std::string& e : rc.examples) s += " " + e;
                s += ")";
            }
            s += '\n';
        }
    };
    list("left out, cannot be represented:\n", r.rejected);
    list("folded into another record:\n", r.merged);
    return s;
}

}  // namespace navimport
