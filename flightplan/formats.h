// Inside the plan-format library: what each format's reader hands to the
// mapping onto the gauge's plan (plan.cpp), and the writers' shared view of a
// plan. Not for use outside flightplan/.
#pragma once

#include "flightplan/flightplan.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace flightplan::detail {

// What kind of point a route file says an entry is.
enum class PointKind { Airport, Ndb, Vor, Fix, LatLon, Other };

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
};

FileRoute read_fms(std::string_view text, const std::string& file_name);
FileRoute read_lnmpln(std::string_view text, const std::string& file_name);
FileRoute read_gpx(std::string_view text, const std::string& file_name);
FileRoute read_fgfp(std::string_view text, const std::string& file_name);

// A plan to write, each entry with the kind its database record gives.
struct OutPoint {
    const Entry* entry;
    PointKind kind;
};
struct OutRoute {
    const Plan* plan;
    std::vector<OutPoint> points;
};

std::string write_fms(const OutRoute& route);
std::string write_lnmpln(const OutRoute& route);
std::string write_gpx(const OutRoute& route);
std::string write_fgfp(const OutRoute& route);

// Numbers in files: the whole text must be a decimal number (white space
// around it allowed); anything else is refused with `what` and `where`.
double parse_number(std::string_view text, const std::string& what, const std::string& where);

// "%.6f": positions are kept to six decimals, as the library stores them.
std::string six_decimals(double v);

[[noreturn]] void fail(const std::string& where, const std::string& message);

} // namespace flightplan::detail
