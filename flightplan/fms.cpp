// X-Plane flight plans (.fms).
//
// Accepted form (words separated by blanks or tabs; LF or CR LF line ends;
// blank lines ignored; every line at most MAX_LINE_CHARS characters):
//
//   I                       or "A": the first line
//   1100 Version            or "3 version" (the word's case is free)
//
// "1100 Version" files go on with keyword lines, then the entries:
//
//   CYCLE nnnn              ignored
//   ADEP ICAO | DEP IDENT   departure (ignored: the first entry is the departure)
//   DEPRWY RWnn[LCR]        departure runway
//   ADES ICAO | DES IDENT   destination (ignored, as ADEP)
//   DESRWY RWnn[LCR]        destination runway
//   SID NAME, SIDTRANS T    the plan's SID label (procedure_label of NAME[.T]
//   STAR NAME, STARTRANS T  and the runway), STAR label
//   APP, APPTRANS and other keyword lines ignored
//   NUMENR n                the number of entry lines that follow, 1..9999
//   TYPE IDENT VIA ALT LAT LON
//                           n entry lines: TYPE 1 airport, 2 NDB, 3 VOR,
//                           11 named fix, 28 latitude/longitude point; VIA
//                           ADEP, ADES, DRCT or an airway (ignored); ALT
//                           feet; LAT, LON decimal degrees
//
// "3 version" files go on with two number lines (the second, one less than
// the number of entries by custom, is not relied on) and then entry lines
// "TYPE IDENT ALT LAT LON" up to the end of the file.
//
// Written: "I", "1100 Version", "CYCLE 0000" (no data cycle is known), ADEP
// or DEP, DEPRWY, SID, SIDTRANS, ADES or DES, DESRWY, STAR, STARTRANS,
// NUMENR and the entries (procedure waypoints without their prefix), LF line
// ends.
#include "flightplan/formats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace flightplan::detail {

namespace {

constexpr size_t MAX_LINE_CHARS = 4096;
constexpr long MAX_NUMENR = 9999;

// One line of the file split into words, with its number for messages.
struct Line {
    int number;
    std::vector<std::string> words;
};

std::vector<Line> split_lines(std::string_view text, const std::string& file_name) {
    std::vector<Line> lines;
    int number = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        ++number;
        if (line.size() > MAX_LINE_CHARS)
            fail(file_name + ":" + std::to_string(number), "line longer than " + std::to_string(MAX_LINE_CHARS) + " characters");
        Line l{number, {}};
        size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
            size_t w = i;
            while (i < line.size() && !(line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
            if (i > w) l.words.emplace_back(line.substr(w, i - w));
        }
        if (!l.words.empty()) lines.push_back(std::move(l));
        start = end + 1;
    }
    return lines;
}

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

PointKind kind_of_type(const std::string& word, const std::string& where) {
    double t = parse_number(word, "waypoint type", where);
    if (t == 1) return PointKind::Airport;
    if (t == 2) return PointKind::Ndb;
    if (t == 3) return PointKind::Vor;
    if (t == 11) return PointKind::Fix;
    if (t == 28) return PointKind::LatLon;
    fail(where, "unknown waypoint type " + word + " (known: 1, 2, 3, 11, 28)");
}

int type_of_kind(PointKind k) {
    switch (k) {
    case PointKind::Airport: return 1;
    case PointKind::Ndb: return 2;
    case PointKind::Vor: return 3;
    case PointKind::Fix: return 11;
    default: return 28;
    }
}

// An entry line: TYPE IDENT [VIA] ALT LAT LON.
FilePoint read_entry(const Line& line, bool with_via, const std::string& where) {
    size_t want = with_via ? 6 : 5;
    if (line.words.size() != want)
        fail(where, "entry needs " + std::to_string(want) + " fields (" +
                        (with_via ? "TYPE IDENT VIA ALT LAT LON" : "TYPE IDENT ALT LAT LON") + "), found " +
                        std::to_string(line.words.size()));
    size_t n = with_via ? 3 : 2;
    FilePoint p;
    p.where = where;
    p.kind = kind_of_type(line.words[0], where);
    p.ident = line.words[1];
    p.alt_ft = parse_number(line.words[n], "altitude", where);
    p.lat_deg = parse_number(line.words[n + 1], "latitude", where);
    p.lon_deg = parse_number(line.words[n + 2], "longitude", where);
    return p;
}

} // namespace

FileRoute read_fms(std::string_view text, const std::string& file_name) {
    std::vector<Line> lines = split_lines(text, file_name);
    auto where = [&](const Line& l) { return file_name + ":" + std::to_string(l.number); };
    if (lines.empty()) fail(file_name, "empty file");
    if (lines[0].words.size() != 1 || (lines[0].words[0] != "I" && lines[0].words[0] != "A"))
        fail(where(lines[0]), "not an X-Plane flight plan (the first line must be I or A)");
    if (lines.size() < 2 || lines[1].words.size() != 2 || upper(lines[1].words[1]) != "VERSION")
        fail(lines.size() < 2 ? file_name : where(lines[1]), "missing the version line (\"1100 Version\" or \"3 version\")");
    const std::string& version = lines[1].words[0];

    FileRoute route;
    if (version == "3") {
        // Two number lines, then entries to the end.
        if (lines.size() < 4) fail(file_name, "too short for a \"3 version\" flight plan");
        for (size_t i = 2; i < 4; ++i) {
            if (lines[i].words.size() != 1) fail(where(lines[i]), "expected a single number");
            parse_number(lines[i].words[0], "count", where(lines[i]));
        }
        for (size_t i = 4; i < lines.size(); ++i) route.points.push_back(read_entry(lines[i], false, where(lines[i])));
        return route;
    }
    if (version != "1100") fail(where(lines[1]), "unknown version " + version + " (known: 1100, 3)");

    size_t i = 2;
    long numenr = -1;
    std::string keyword[4];   // SID, SIDTRANS, STAR, STARTRANS
    const char* const KEYWORDS[4] = {"SID", "SIDTRANS", "STAR", "STARTRANS"};
    for (; i < lines.size() && numenr < 0; ++i) {
        const Line& l = lines[i];
        const std::string& key = l.words[0];
        if (key == "NUMENR") {
            if (l.words.size() != 2) fail(where(l), "NUMENR needs one number");
            double n = parse_number(l.words[1], "NUMENR", where(l));
            if (!(n >= 1 && n <= MAX_NUMENR) || n != std::floor(n))
                fail(where(l), "NUMENR " + l.words[1] + " is not a count of 1 to " + std::to_string(MAX_NUMENR));
            numenr = static_cast<long>(n);
        } else if (key == "DEPRWY" || key == "DESRWY") {
            if (l.words.size() != 2) fail(where(l), key + " needs one runway");
            (key == "DEPRWY" ? route.departure_runway : route.destination_runway) = l.words[1];
        } else if (auto k = std::find(KEYWORDS, KEYWORDS + 4, key); k != KEYWORDS + 4 && l.words.size() == 2) {
            keyword[k - KEYWORDS] = l.words[1];
        } else if (key.empty() || !(key[0] >= 'A' && key[0] <= 'Z')) {
            fail(where(l), "expected a keyword line or NUMENR before the entries, found \"" + key + "\"");
        }
    }
    if (numenr < 0) fail(file_name, "missing NUMENR");
    auto label = [](const std::string& name, const std::string& transition, const std::string& runway) {
        if (name.empty()) return std::string();
        std::string qualifier = runway.rfind("RW", 0) == 0 ? runway.substr(2) : runway;
        return procedure_label(transition.empty() ? name : name + "." + transition, qualifier);
    };
    route.sid = label(keyword[0], keyword[1], route.departure_runway);
    route.star = label(keyword[2], keyword[3], route.destination_runway);
    for (long k = 0; k < numenr; ++k, ++i) {
        if (i >= lines.size())
            fail(file_name, "NUMENR says " + std::to_string(numenr) + " entries, the file has " + std::to_string(k));
        route.points.push_back(read_entry(lines[i], true, where(lines[i])));
    }
    if (i < lines.size()) fail(where(lines[i]), "more entries than NUMENR " + std::to_string(numenr) + " says");
    return route;
}

std::string write_fms(const OutRoute& route) {
    const Plan& plan = *route.plan;
    const OutPoint& first = route.points.front();
    const OutPoint& last = route.points.back();
    std::ostringstream out;
    out << "I\n1100 Version\nCYCLE 0000\n";
    auto procedure = [&](const char* key, const std::string& label) {
        if (label.empty()) return;
        LabelParts parts = split_label(label);
        out << key << " " << parts.procedure << "\n";
        if (!parts.transition.empty()) out << key << "TRANS " << parts.transition << "\n";
    };
    out << (first.kind == PointKind::Airport ? "ADEP " : "DEP ") << first.ident << "\n";
    if (!plan.departure_runway.empty()) out << "DEPRWY RW" << plan.departure_runway << "\n";
    procedure("SID", plan.sid);
    out << (last.kind == PointKind::Airport ? "ADES " : "DES ") << last.ident << "\n";
    if (!plan.destination_runway.empty()) out << "DESRWY RW" << plan.destination_runway << "\n";
    procedure("STAR", plan.star);
    out << "NUMENR " << route.points.size() << "\n";
    for (size_t i = 0; i < route.points.size(); ++i) {
        const OutPoint& p = route.points[i];
        const char* via = i == 0 ? "ADEP" : i + 1 == route.points.size() ? "ADES" : "DRCT";
        char alt[32];
        snprintf(alt, sizeof alt, "%.6f", static_cast<double>(p.entry->alt_ft));
        out << type_of_kind(p.kind) << " " << p.ident << " " << via << " " << alt << " "
            << six_decimals(p.entry->lat_deg) << " " << six_decimals(p.entry->lon_deg) << "\n";
    }
    return out.str();
}

} // namespace flightplan::detail
