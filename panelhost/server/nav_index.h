// Where the airports, navaids and fixes of the gauge's databases are, for the
// cockpit's map and route and for placing the aircraft. The gauge reads its
// files itself; this is an index over the host's one read of the same files
// (flightplan::Databases, by the gauge's rules), for look-ups by identifier
// as the gauge resolves them and by area for the map.
//
// Kinds come from a waypoint's description word: "VOR_...", "NDB_...",
// "DME_...", "ILS-..."/"LOC..."/"LDA..."/"SDF..." (an approach aid), anything
// else a fix. Names keep their words, with blanks for the underscores.
#pragma once

#include "flightplan/flightplan.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace panelhost::server {

struct Fix {
    std::string ident;
    double lat_deg = 0, lon_deg = 0;       // north, east positive
};

// Kinds of points, in the order a crowded view keeps them.
enum class NavKind : uint8_t { Airport, Vor, Ndb, Dme, Approach, Fix };
constexpr int NAV_KIND_COUNT = 6;
constexpr unsigned ALL_NAV_KINDS = (1u << NAV_KIND_COUNT) - 1;
const char* nav_kind_name(NavKind kind);   // "airport", "vor", "ndb", "dme", "approach", "fix"

struct NavPoint {
    std::string ident;
    std::string name;                      // airport name, navaid name; empty for fixes
    NavKind kind = NavKind::Fix;
    double lat_deg = 0, lon_deg = 0;
};

// An area of the globe. West greater than east: the box crosses the
// antimeridian (west 170, east -170 is 20 degrees wide).
struct GeoBox {
    double south_deg = 0, west_deg = 0, north_deg = 0, east_deg = 0;
};

// Largest box the map may ask for, degrees of latitude and of longitude.
constexpr double MAX_BOX_SPAN_DEG = 60.0;

// "S,W,N,E" in decimal degrees; the error says what is wrong otherwise
// (malformed, off the globe, south above north, wider than MAX_BOX_SPAN_DEG).
std::optional<GeoBox> parse_box(const std::string& text, std::string& error);
// "airport,vor,..." as a mask of (1 << kind); the error names an unknown kind.
std::optional<unsigned> parse_kinds(const std::string& text, std::string& error);

class NavIndex {
public:
    // Reads both files; a missing file leaves its part empty.
    void load(const std::string& airdata_path, const std::string& navdata_path);
    // Indexes databases already read.
    void load(flightplan::Databases databases);
    size_t size() const { return points_.size(); }

    // The airport as the gauge finds it.
    std::optional<Fix> airport(const std::string& ident) const;
    // The waypoint of that identifier the gauge would take near (lat, lon):
    // of the records it sees, the nearest by its great-circle distance (on a
    // tie the later); an airport of that identifier when the waypoint
    // database has none.
    std::optional<Fix> waypoint_near(const std::string& ident, double lat_deg, double lon_deg) const;
    // The same, and how far it lies from (lat, lon) by the gauge's measure.
    std::optional<std::pair<Fix, double>> waypoint_near_nm(const std::string& ident, double lat_deg,
                                                           double lon_deg) const;

    // The points of the kinds in `kinds` (a mask of 1 << kind) inside the box,
    // at most `limit`: when more lie there, the more important kinds are kept
    // and `truncated` is set.
    std::vector<const NavPoint*> query(const GeoBox& box, unsigned kinds, size_t limit, bool* truncated) const;

private:
    // Points sorted by their cell of a one-degree grid (row by row from the
    // south pole, columns from the antimeridian eastwards), and each point's
    // cell beside it: a box's points are found row by row by binary search,
    // with no table of the grid's 64,800 cells to build at every load.
    std::vector<NavPoint> points_;
    std::vector<int> point_cells_;
    flightplan::Databases databases_;      // the look-ups by identifier
};

// The index of the databases in one folder, built at the first use and again
// whenever either file changed since (size or modification time). Safe to
// use from any thread; an index handed out stays valid while it is held.
class NavDatabase {
public:
    explicit NavDatabase(std::filesystem::path folder);
    std::shared_ptr<const NavIndex> current();
    // The next current() builds the index anew, whatever the files' stamps
    // say (a file replaced within the clock's resolution, same size).
    void invalidate();
    // Which build current() hands out: 1 for the first, one more at every
    // rebuild. The cockpit page asks for its map points again when it moves.
    uint64_t generation();

private:
    struct Stamp {
        std::uintmax_t size = 0;
        std::filesystem::file_time_type time{};
        bool operator==(const Stamp& o) const { return size == o.size && time == o.time; }
    };
    Stamp stamp(const char* file) const;

    std::filesystem::path folder_;
    std::mutex mutex_;
    std::shared_ptr<const NavIndex> index_;
    uint64_t generation_ = 0;
    Stamp air_, nav_;
};

// The procedures of the gauge's SID and STAR databases.
using flightplan::read_procedure;

// Initial true course from the first point to the second, degrees 0..360, on
// a flat map around the two points (good for pointing the aircraft, not for
// navigation).
double rough_course_deg(double lat1_deg, double lon1_deg, double lat2_deg, double lon2_deg);

} // namespace panelhost::server
