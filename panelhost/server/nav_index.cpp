// The host's in-memory index of the gauge's airport and waypoint positions.
// Formats at the top of nav_index.h.
#include "panelhost/server/nav_index.h"

#include "fmc/navdata/navdata.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>

namespace panelhost::server {

namespace {

// Converts degrees to radians for the cosine in rough_course_deg, and back again after atan2.
constexpr double DEG = M_PI / 180.0;

// One-degree cells over the globe, row by row from the south pole.
constexpr int GRID_COLUMNS = 360;
constexpr int GRID_ROWS = 180;

// Row of a latitude, clamped to 0..179: latitude 47.45 gives floor(137.45) = 137, and latitude 90
// gives 180, which is clamped into the top row 179. grid_column works the same way: longitude
// -122.3 gives column 57, and longitude 180 is clamped to 359.
int grid_row(double lat_deg) { return std::clamp(static_cast<int>(std::floor(lat_deg + 90.0)), 0, GRID_ROWS - 1); }
int grid_column(double lon_deg) {
    return std::clamp(static_cast<int>(std::floor(lon_deg + 180.0)), 0, GRID_COLUMNS - 1);
}

// The kinds by name and by the start of a waypoint's description.
struct KindName {
    NavKind kind;
    const char* name;   // in the map's requests and answers
};
// nav_kind_name looks this table up by the enum's value, so its rows must stay in NavKind's order.
constexpr KindName KIND_NAMES[] = {
    {NavKind::Airport, "airport"}, {NavKind::Vor, "vor"},           {NavKind::Ndb, "ndb"},
    {NavKind::Dme, "dme"},         {NavKind::Approach, "approach"}, {NavKind::Fix, "fix"},
};
struct DescriptionKind {
    const char* prefix;   // start of the description word
    NavKind kind;
};
constexpr DescriptionKind DESCRIPTION_KINDS[] = {
    {"VOR", NavKind::Vor}, {"NDB", NavKind::Ndb},      {"DME", NavKind::Dme},
    {"ILS", NavKind::Approach}, {"LOC", NavKind::Approach}, {"LDA", NavKind::Approach},
    {"SDF", NavKind::Approach},
};

// The first prefix that the description starts with decides the kind, so "ILS-..." is an approach
// aid. A description shorter than every prefix, or empty, is a Fix. The match is case-sensitive.
NavKind kind_of_description(std::string_view desc) {
    for (const auto& d : DESCRIPTION_KINDS)
        if (desc.substr(0, std::char_traits<char>::length(d.prefix)) == d.prefix) return d.kind;
    return NavKind::Fix;
}

// "VOR_SEATTLE_VORTAC" -> "SEATTLE VORTAC"; a fix's description says nothing more.
std::string name_of_description(std::string_view desc, NavKind kind) {
    // The name is the text after the first underscore. A description with no underscore gives an
    // empty name.
    if (kind == NavKind::Fix) return {};
    size_t cut = desc.find('_');
    std::string name(cut == std::string_view::npos ? std::string_view() : desc.substr(cut + 1));
    std::replace(name.begin(), name.end(), '_', ' ');
    return name;
}

// A decimal number, the whole word: digits with an optional sign, point and
// exponent (no blanks, no hexadecimal, nothing infinite). strtod, not
// from_chars: the web build's C++ library reads no floating point there.
bool read_number(std::string_view word, double& value) {
    // The character filter rejects blanks, "inf", "nan" and hexadecimal before strtod sees them.
    // The end check rejects partial reads such as "1-2", and isfinite rejects overflow such as
    // "1e999".
    if (word.empty() || word.find_first_not_of("0123456789+-.eE") != std::string_view::npos) return false;
    // strtod needs a terminated string, and a string_view carries no terminator.
    std::string text(word);
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite(value);
}

// Only spaces are trimmed, so " 47.5 " reads as 47.5 while a tab fails.
bool read_box_number(std::string_view word, double& value) {
    // Blanks around the numbers are allowed, nothing else.
    while (!word.empty() && word.front() == ' ') word.remove_prefix(1);
    while (!word.empty() && word.back() == ' ') word.remove_suffix(1);
    if (!word.empty() && word.front() == '+') word.remove_prefix(1);
    return !word.empty() && read_number(word, value);
}

} // namespace

const char* nav_kind_name(NavKind kind) { return KIND_NAMES[static_cast<int>(kind)].name; }

// The first three words must each end at a comma, and the fourth is the whole rest of the text. So
// "1,2,3,4,5" fails because its fourth word "4,5" holds a comma, which read_number rejects.
std::optional<GeoBox> parse_box(const std::string& text, std::string& error) {
    double v[4];
    std::string_view rest(text);
    for (int i = 0; i < 4; ++i) {
        size_t comma = rest.find(',');
        std::string_view word = i < 3 ? rest.substr(0, comma) : rest;
        if ((i < 3 && comma == std::string_view::npos) || !read_box_number(word, v[i])) {
            error = "bbox is S,W,N,E: four numbers in degrees";
            return std::nullopt;
        }
        if (i < 3) rest.remove_prefix(comma + 1);
    }
    // The fields are in the text's own order: south, west, north, east.
    GeoBox box{v[0], v[1], v[2], v[3]};
    if (std::fabs(box.south_deg) > 90 || std::fabs(box.north_deg) > 90 || std::fabs(box.west_deg) > 180 ||
        std::fabs(box.east_deg) > 180) {
        error = "bbox lies off the globe (latitudes -90..90, longitudes -180..180)";
        return std::nullopt;
    }
    // Only latitude order is checked. West above east is allowed and means the box crosses the
    // antimeridian.
    if (box.south_deg > box.north_deg) {
        error = "bbox has its south above its north";
        return std::nullopt;
    }
    // For a crossing box, west 170 and east -170 give -170 + 360 - 170 = 20 degrees. A box from
    // west 0 to east 61 is 61 degrees wide and is rejected below.
    double width = box.west_deg <= box.east_deg ? box.east_deg - box.west_deg : box.east_deg + 360 - box.west_deg;
    if (box.north_deg - box.south_deg > MAX_BOX_SPAN_DEG || width > MAX_BOX_SPAN_DEG) {
        error = "bbox is too large: at most " + std::to_string(static_cast<int>(MAX_BOX_SPAN_DEG)) +
                " degrees each way";
        return std::nullopt;
    }
    return box;
}

// Empty text, a trailing comma or any misspelt word fails, because the empty or unknown word
// matches no name. A repeated kind sets the same bit again. The error quotes at most 40 characters
// of the word.
std::optional<unsigned> parse_kinds(const std::string& text, std::string& error) {
    unsigned mask = 0;
    std::string_view rest(text);
    for (;;) {
        size_t comma = rest.find(',');
        std::string_view word = rest.substr(0, comma);
        auto known = std::find_if(std::begin(KIND_NAMES), std::end(KIND_NAMES),
                                  [&](const KindName& k) { return word == k.name; });
        if (known == std::end(KIND_NAMES)) {
            error = "unknown kind '" + std::string(word.substr(0, 40)) +
                    "' (kinds: airport, vor, ndb, dme, approach, fix)";
            return std::nullopt;
        }
        // One bit per enum value: "vor,fix" sets bits 1 and 5, giving 34.
        mask |= 1u << static_cast<int>(known->kind);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return mask;
}

// The longitude difference is wrapped into -180..180 and shortened by the cosine of the mean
// latitude. atan2 then gives a bearing from north, which the fmod moves into 0..360. From (0,179)
// to (0,-179), remainder gives 2 degrees east, so the course is 90. The same point twice gives 0.
double rough_course_deg(double lat1, double lon1, double lat2, double lon2) {
    double north = lat2 - lat1;
    double east = std::remainder(lon2 - lon1, 360.0) * std::cos((lat1 + lat2) / 2 * DEG);
    return std::fmod(std::atan2(east, north) / DEG + 360.0, 360.0);
}

void NavIndex::load(const std::string& airdata_path, const std::string& navdata_path) {
    // A file that cannot be opened gives empty text to Databases::parse.
    auto text = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    };
    load(flightplan::Databases::parse(text(airdata_path), text(navdata_path)));
}

// Each point is converted into the map's form first. The databases are moved into databases_ only
// after this loop, because the loop still reads databases.points().
void NavIndex::load(flightplan::Databases databases) {
    std::vector<NavPoint> points;
    points.reserve(databases.points().size());
    for (const auto& r : databases.points()) {
        // A position off the globe (a damaged record) has no place on the map.
        if (!(std::fabs(r.lat_deg) <= 90.0 && std::fabs(r.lon_deg) <= 180.0)) continue;
        NavPoint p;
        p.ident = r.ident;
        p.lat_deg = r.lat_deg;
        p.lon_deg = r.lon_deg;
        // An airport keeps its whole description as its name. Other records take their kind and
        // name from the description word.
        if (r.airport) {
            p.kind = NavKind::Airport;
            p.name = r.description;
            std::replace(p.name.begin(), p.name.end(), '_', ' ');
        } else {
            p.kind = kind_of_description(r.description);
            p.name = name_of_description(r.description, p.kind);
        }
        points.push_back(std::move(p));
    }
    databases_ = std::move(databases);

    // Sorted by cell (a stable sort keeps the files' order within a cell).
    auto cell = [](const NavPoint& p) { return grid_row(p.lat_deg) * GRID_COLUMNS + grid_column(p.lon_deg); };
    std::vector<uint32_t> order(points.size());
    std::vector<int> cells(points.size());
    for (uint32_t i = 0; i < points.size(); ++i) {
        order[i] = i;
        cells[i] = cell(points[i]);
    }
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return cells[a] < cells[b]; });
    // Clearing the vectors makes a reload replace the previous points instead of adding to them.
    points_.clear();
    points_.reserve(points.size());
    point_cells_.clear();
    point_cells_.reserve(points.size());
    for (uint32_t k : order) {
        points_.push_back(std::move(points[k]));
        point_cells_.push_back(cells[k]);
    }
}

std::optional<Fix> NavIndex::airport(const std::string& ident) const {
    auto r = databases_.airport(ident);
    if (!r) return std::nullopt;
    return Fix{ident, r->lat_deg, r->lon_deg};
}

// Looks for the waypoint first and falls back to the airport of that identifier. The second value
// is leg_geometry's distance from the given position to the record. The Fix keeps the identifier
// as it was asked for.
std::optional<std::pair<Fix, double>> NavIndex::waypoint_near_nm(const std::string& ident, double lat,
                                                                 double lon) const {
    auto r = databases_.nearest_waypoint(ident, lat, lon);
    if (!r) r = databases_.airport(ident);
    if (!r) return std::nullopt;
    return std::pair{Fix{ident, r->lat_deg, r->lon_deg}, leg_geometry(lat, lon, r->lat_deg, r->lon_deg).distance};
}

std::optional<Fix> NavIndex::waypoint_near(const std::string& ident, double lat, double lon) const {
    auto near = waypoint_near_nm(ident, lat, lon);
    if (!near) return std::nullopt;
    return near->first;
}

std::vector<const NavPoint*> NavIndex::query(const GeoBox& box, unsigned kinds, size_t limit, bool* truncated) const {
    std::vector<const NavPoint*> found;
    // An empty index answers at once and clears the truncated flag.
    if (points_.empty()) {
        if (truncated) *truncated = false;
        return found;
    }
    bool wraps = box.west_deg > box.east_deg;
    auto inside_lon = [&](double lon) {
        return wraps ? lon >= box.west_deg || lon <= box.east_deg : lon >= box.west_deg && lon <= box.east_deg;
    };
    // Columns west to east, in one run or two over the antimeridian.
    int west = grid_column(box.west_deg), east = grid_column(box.east_deg);
    // Without a crossing, the second run is {0, -1} and is skipped. With a crossing at west 170
    // and east -170, the runs are columns 350..359 and 0..9.
    std::pair<int, int> runs[2] = {{west, wraps ? GRID_COLUMNS - 1 : east}, {0, wraps ? east : -1}};
    for (int row = grid_row(box.south_deg); row <= grid_row(box.north_deg); ++row) {
        for (auto [first, last] : runs) {
            if (last < first) continue;
            // The points of cells first..last of the row are those whose
            // cell is at least the first and below the one after the last.
            auto from = std::lower_bound(point_cells_.begin(), point_cells_.end(), row * GRID_COLUMNS + first);
            auto to = std::lower_bound(from, point_cells_.end(), row * GRID_COLUMNS + last + 1);
            for (auto i = from - point_cells_.begin(); i < to - point_cells_.begin(); ++i) {
                const NavPoint& p = points_[i];
                if (!(kinds & (1u << static_cast<int>(p.kind)))) continue;
                // Cells are whole degrees, so a point in an edge cell may still lie outside the
                // box, and this exact test drops it.
                if (p.lat_deg < box.south_deg || p.lat_deg > box.north_deg || !inside_lon(p.lon_deg)) continue;
                found.push_back(&p);
            }
        }
    }
    // Only a count above the limit truncates. The stable sort puts lower kinds first, airports
    // before fixes, and keeps cell order within each kind. With a limit of 2 and a fix, an airport
    // and a VOR found, the airport and the VOR are kept.
    bool over = found.size() > limit;
    if (over) {
        std::stable_sort(found.begin(), found.end(), [](const NavPoint* a, const NavPoint* b) { return a->kind < b->kind; });
        found.resize(limit);
    }
    if (truncated) *truncated = over;
    return found;
}

// ---------------------------------------------------------------------------

NavDatabase::NavDatabase(std::filesystem::path folder) : folder_(std::move(folder)) {}

// Any filesystem error, such as a missing file, gives a default Stamp. A file that stays missing
// therefore keeps comparing equal and causes no rebuild.
NavDatabase::Stamp NavDatabase::stamp(const char* file) const {
    std::error_code ec;
    std::filesystem::path path = folder_ / file;
    Stamp s;
    s.size = std::filesystem::file_size(path, ec);
    if (ec) return {};
    s.time = std::filesystem::last_write_time(path, ec);
    if (ec) return {};
    return s;
}

// Checks both stamps on every call. A rebuild makes a new NavIndex, so callers still holding the
// old pointer keep a complete index. Loading happens under the lock, so other callers wait for it.
std::shared_ptr<const NavIndex> NavDatabase::current() {
    std::lock_guard lock(mutex_);
    Stamp air = stamp("airdata.fmc"), nav = stamp("navdata.fmc");
    if (!index_ || !(air == air_) || !(nav == nav_)) {
        auto fresh = std::make_shared<NavIndex>();
        fresh->load((folder_ / "airdata.fmc").string(), (folder_ / "navdata.fmc").string());
        index_ = std::move(fresh);
        // Counts builds: the first build sets the generation to 1.
        ++generation_;
        air_ = air;
        nav_ = nav;
    }
    return index_;
}

// With index_ empty, the next current() rebuilds whatever the stamps say.
void NavDatabase::invalidate() {
    std::lock_guard lock(mutex_);
    index_.reset();
}

uint64_t NavDatabase::generation() {
    // Called before taking the lock because current() takes the same non-recursive mutex itself.
    // It also means a changed file is rebuilt and counted before the number is read.
    current();
    std::lock_guard lock(mutex_);
    return generation_;
}

} // namespace panelhost::server
