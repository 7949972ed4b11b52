// Inside the plan-format library: what each format's reader hands to the
// mapping onto the gauge's plan (plan.cpp), and the writers' shared view of a
// plan. Not for use outside flightplan/.
#pragma once

#include "flightplan/flightplan.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace flightplan::detail {

// What kind of point a route file says an entry is.
enum class PointKind { Airport, Ndb, Vor, Fix, LatLon, Other };

// A format's words for the kinds of points, one row a word: any word reads
// as its kind (a word of no row as Other); a kind is written as the word of
// its first row, a kind without a row as the word of LatLon (the user point).
struct KindWord {
    PointKind kind;
    const char* word;
};
PointKind kind_of_word(std::span<const KindWord> words, std::string_view word);
const char* word_of_kind(std::span<const KindWord> words, PointKind kind);

// One point of a route file as read, before it is resolved.
struct FilePoint {
    std::string ident;                  // may be empty for a latitude/longitude point
    PointKind kind = PointKind::Other;
    std::optional<double> lat_deg;      // both or neither
    std::optional<double> lon_deg;
    double alt_ft = 0;                  // 0: none
    std::string where;                  // "file:line" or "file: <element>" for messages
};

struct FileRoute {
    std::vector<FilePoint> points;      // departure first, destination last
    std::string departure_runway;       // as the file writes it (a leading "RW" is dropped later)
    std::string destination_runway;
    std::string sid, star;              // labels as the gauge makes them (procedure_label)
};

FileRoute read_fms(std::string_view text, const std::string& file_name);
FileRoute read_lnmpln(std::string_view text, const std::string& file_name);
FileRoute read_gpx(std::string_view text, const std::string& file_name);
FileRoute read_fgfp(std::string_view text, const std::string& file_name);
FileRoute read_pln(std::string_view text, const std::string& file_name);
FileRoute read_fpl(std::string_view text, const std::string& file_name);

// What a point of a plan is part of.
enum class PointRole { Route, Sid, Star };

// A plan to write, each entry with the kind its database record gives.
struct OutPoint {
    const Entry* entry;
    PointKind kind;
    std::string ident;      // the entry's identifier without its procedure prefix
    PointRole role;
};
struct OutRoute {
    const Plan* plan;
    std::vector<OutPoint> points;
};

std::string write_fms(const OutRoute& route);
std::string write_lnmpln(const OutRoute& route);
std::string write_gpx(const OutRoute& route);
std::string write_fgfp(const OutRoute& route);
std::string write_pln(const OutRoute& route);
std::string write_fpl(const OutRoute& route);

// The table of formats (formats.cpp): each row the public description and
// the format's reader and writer.
struct FormatRow {
    FormatInfo info;
    FileRoute (*read)(std::string_view text, const std::string& file_name);
    std::string (*write)(const OutRoute& route);
};
const FormatRow& format_row(Format f);

// A route as read onto the gauge's plan: positions the file does not give
// from the databases, names the gauge cannot store made storable (a line in
// `notes` each), the gauge's limits checked. `file_name` starts messages.
Plan to_plan(const FileRoute& route, const std::string& file_name, const Databases& db,
             std::vector<std::string>* notes);

// A procedure label taken apart for the formats that name procedures: the
// procedure ("SEAW1"), its transition ("PIE" of "LGTNG2.PIE.ALL") and the
// qualifier the gauge added (a runway or "ALL"); what a label does not hold
// is empty.
struct LabelParts {
    std::string procedure, transition, qualifier;
};
LabelParts split_label(const std::string& label);

// The name the gauge gives a typed latitude/longitude: hemisphere and whole
// degrees of both halves, "N47W122".
std::string latlon_name(double lat_deg, double lon_deg);

// A runway as files write it: "16L", "RW16L", "05", "36C".
bool looks_like_runway(const std::string& word);

// The highest altitude of a plan, for the formats that hold a cruise level.
int cruise_altitude_ft(const OutRoute& route);

// Numbers in files: the whole text must be a decimal number (white space
// around it allowed); anything else is refused with `what` and `where`.
double parse_number(std::string_view text, const std::string& what, const std::string& where);

// "%.6f": positions are kept to six decimals, as the library stores them.
std::string six_decimals(double v);

[[noreturn]] void fail(const std::string& where, const std::string& message);

} // namespace flightplan::detail
