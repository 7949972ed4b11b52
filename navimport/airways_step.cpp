// airways.txt: the airways of awy.dat for the panel host, which expands the
// airways of a route string into their fixes when it imports the route into
// the gauge's plan library. The gauge itself never reads this file.
//
// One segment a line, eight words separated by one blank:
//
//   AIRWAY FROM FROM_LAT FROM_LON TO TO_LAT TO_LON WAY
//   V23 SEA 47.435378 -122.309622 MCKEN 46.867694 -122.562617 both
//
// positions in decimal degrees (north and east positive, six decimals), WAY
// "both" (flown either way) or "oneway" (only from FROM to TO). A segment
// that several airways share (awy.dat's "V23-V287") is one line per airway.
// Lines are sorted, identical ones written once. A segment is kept when
// either end lies in the region, so an airway leading out of it keeps its
// first fix outside. awy.dat 1100 gives no positions: each end is the
// nav.dat or fix.dat record of its identifier, region and kind (of one
// identifier and region, any kind; of one identifier alone, its only record);
// a segment whose end is not found is left out and counted.
#include <algorithm>
#include <cstdio>
#include <set>

#include "navimport/build_steps.h"

namespace navimport::detail {

namespace {

// awy.dat's kinds of point: 11 fix, 2 NDB, 3 VOR; the records' nav.dat row
// code (0 for a fix).
bool same_kind(int awy_type, int nav_type) {
    if (awy_type == 11) return nav_type == 0;
    if (awy_type == 3) return nav_type == 3 || nav_type == 12 || nav_type == 13;
    return awy_type == nav_type;
}

}  // namespace

void build_airways(Import& im) {
    if (im.options.sources.awy.empty()) return;
    std::unordered_map<std::string, std::vector<const Point*>> by_ident;
    if (im.awy.version >= 1100) {
        for (const Point& p : im.fix.points) by_ident[p.ident].push_back(&p);
        for (const Point& p : im.nav.points)
            if (p.nav_type != 4 && p.nav_type != 5) by_ident[p.ident].push_back(&p);
    }
    auto place = [&](AwyEnd& e) {
        if (e.has_position) return true;
        auto it = by_ident.find(e.ident);
        if (it == by_ident.end()) return false;
        const Point* found = nullptr;
        for (const Point* p : it->second)
            if (!found && p->region == e.region && same_kind(e.type, p->nav_type)) found = p;
        for (const Point* p : it->second)
            if (!found && p->region == e.region) found = p;
        if (!found && it->second.size() == 1) found = it->second.front();
        if (!found) return false;
        e.lat = found->lat;
        e.lon = found->lon;
        e.has_position = true;
        return true;
    };

    std::set<std::string> lines;
    std::set<std::string> names;
    for (AwySegment& s : im.awy.segments) {
        std::string example = s.from.ident + " " + s.to.ident;
        if (!place(s.from) || !place(s.to)) {
            im.rejected.add("airway segment whose point is not in nav.dat or fix.dat", example);
            continue;
        }
        if (!valid_position(s.from.lat, s.from.lon) || !valid_position(s.to.lat, s.to.lon)) {
            im.rejected.add("airway segment with a position out of range", example);
            continue;
        }
        if (!im.region.contains(s.from.lat, s.from.lon) && !im.region.contains(s.to.lat, s.to.lon)) {
            ++im.report.outside_region;
            continue;
        }
        if (!printable_word(s.from.ident) || !printable_word(s.to.ident) || s.from.ident.size() > WORD_MAX ||
            s.to.ident.size() > WORD_MAX) {
            im.rejected.add("airway segment with an identifier the gauge cannot store", example);
            continue;
        }
        for (const std::string& name : s.names) {
            if (!printable_word(name) || name.size() > WORD_MAX) {
                im.rejected.add("airway name unusable", name);
                continue;
            }
            char line[256];
            std::snprintf(line, sizeof line, "%s %s %.6f %.6f %s %.6f %.6f %s\n", name.c_str(), s.from.ident.c_str(),
                          s.from.lat, s.from.lon, s.to.ident.c_str(), s.to.lat, s.to.lon,
                          s.one_way ? "oneway" : "both");
            lines.insert(line);
            names.insert(name);
        }
    }
    std::string text;
    for (const std::string& l : lines) text += l;
    im.report.airway_legs = static_cast<long>(lines.size());
    im.report.airways = static_cast<long>(names.size());
    im.report.airways_written = true;
    im.outputs.push_back({AIRWAY_FILE, std::move(text)});
}

}  // namespace navimport::detail
