// airdata.fmc: the airports kept with their runway ends (see build.cpp for
// the format).
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <unordered_set>

#include "navimport/build_steps.h"

namespace navimport::detail {

namespace {

// Codes 1 and 20–38 give ASPH, and 2 and 50–57 give CONC. The listed single codes have their own
// words, and any other code gives UNKN, so every runway line gets a four-letter surface word.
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

// The frequency is taken in hundredths: 11030 gives 110 and 30, written "110.30", the form of the
// runway-end lines.
std::string frequency_text(int freq) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%d.%02d", freq / 100, freq % 100);
    return buf;
}

}  // namespace

// Needs has_position filled one entry per airport, in the same order as apt.airports. It keeps the
// usable airports and trims their runways in place. It writes airdata.fmc into im.outputs, and
// when procedures are wanted it records each written airport in im.written_airports.
void build_airdata(Import& im) {
    Report& report = im.report;
    Tally& rejected = im.rejected;
    RegionTest& region = im.region;
    const NavData& nav = im.nav;
    AptData& apt = im.apt;
    const std::vector<bool>& has_position = im.has_position;
    const bool want_procedures = im.want_procedures;
    // The frequency of each runway end: its ILS localizer, else any localizer.
    std::unordered_map<std::string, const Localizer*> localizer_of;
    for (const Localizer& loc : nav.localizers) {
        std::string key = loc.airport + ' ' + loc.runway;
        // The first localizer for a key is kept. A later one replaces it only when the kept one is
        // not ILS and the new one is, so the first ILS in the file wins.
        auto [it, inserted] = localizer_of.emplace(key, &loc);
        if (!inserted && !it->second->ils && loc.ils) it->second = &loc;
    }

    std::vector<Airport*> chosen;
    for (size_t i = 0; i < apt.airports.size(); ++i) {
        Airport& a = apt.airports[i];
        // Such an airport counts as outside the region only when its position is known and
        // outside. Otherwise it is rejected, so that it shows up in the report.
        if (a.row_code != 1) {
            if (!has_position[i] || region.contains(a.lat, a.lon))
                rejected.add("seaplane base or heliport (no land runways)", a.ident);
            else
                ++report.outside_region;
            continue;
        }
        // An airport with a position but no runways is treated the same way: outside the region it
        // is only counted, and inside it is rejected.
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
        // Both ends must pass. A runway with one bad end is dropped whole, because the gauge lists
        // ends in pairs.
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
            // min_element returns the first of equal lengths, and erase keeps the order of the
            // rest. With the limit of 15 that the message names, 9 runways (18 ends) drop to 7 (14
            // ends).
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
    // The stable sort leaves equal identifiers in file order, so this in-place compaction keeps
    // the first and then shrinks the vector.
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
        // The set starts with "-", the terminator's first word. An airport's own runway idents are
        // added only after this check, so only earlier airports' ends can collide with it.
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
                // A long long always fits in 24 characters, so to_chars cannot fail here. The null
                // byte makes the buffer usable with +=.
                auto done = std::to_chars(length, length + sizeof length, std::llround(r.length_ft));
                *done.ptr = '\0';
                // The key is built like the localizer key: the airport, one blank, then the end's
                // designator.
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
        // The terminator closes the airport's runway list for the gauge.
        airdata += TERMINATOR;
        airdata += '\n';
        ++report.airports;
        // emplace keeps the first entry for an identifier. Duplicates were already removed above,
        // so each airport is entered once.
        if (want_procedures) im.written_airports.emplace(a->ident, a);
    }
    // The text is only queued here. write_outputs later writes it through a temporary file and
    // renames it into place.
    im.outputs.push_back({"airdata.fmc", std::move(airdata)});
}

}  // namespace navimport::detail
