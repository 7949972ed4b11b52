// navdata.fmc: the fixes and navaids kept, sorted by identifier, at most 12
// records an identifier (see build.cpp for the format).
#include <algorithm>

#include "navimport/build_steps.h"

namespace navimport::detail {

namespace {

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

}  // namespace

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

void finish_navdata(Import& im) {
    NavdataOut& navout = im.navout;
    if (im.region_needs_airports) build_navdata(im.nav, im.fix, im.region, im.want_procedures, navout);
    im.rejected.merge(navout.rejected);
    im.merged.merge(navout.merged);
    im.report.outside_region += navout.outside_region;
    im.report.navdata_records = navout.records;
    im.report.navdata_idents = navout.idents;
    im.outputs.push_back({"navdata.fmc", std::move(navout.text)});
}

}  // namespace navimport::detail
