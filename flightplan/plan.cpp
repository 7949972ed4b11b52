// From a route file's points to the gauge's plan and back: placing points
// without a position, names made storable, the limits of what the gauge can
// store, and the kinds of points written out.
#include "flightplan/formats.h"

#include "fmc/navdata/navdata.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace flightplan {

using namespace detail;

namespace {

constexpr double MAX_ALTITUDE_FT = 99999;       // beyond any aircraft; also keeps feet inside an int
constexpr double SAME_POINT_NM = 1.0;           // a database record this near an entry is that entry

// Text the gauge can keep as one word of its library and show on the CDU:
// printable ASCII without blanks, 1..26 characters. Empty when it can;
// otherwise why not.
std::string unstorable(const std::string& word) {
    if (word.empty()) return "empty";
    if (word.size() > MAX_WORD_CHARS) return "longer than " + std::to_string(MAX_WORD_CHARS) + " characters";
    for (unsigned char c : word)
        if (c <= ' ' || c >= 0x7f) return "white space or a character the CDU cannot show";
    return "";
}

// An identifier the route can keep: a storable word that, once a SID's or
// STAR's "SD|"/"SR|" prefix is taken off, is not prefixed again. Every
// format but the .pln writes the bare name, and a bare "SR|M" would read
// back as the STAR's waypoint M.
std::string unstorable_ident(const std::string& ident) {
    if (std::string why = unstorable(ident); !why.empty()) return why;
    std::string bare = without_procedure_prefix(ident);
    if (bare != ident && without_procedure_prefix(bare) != bare) return "a procedure's prefix twice";
    return "";
}

std::string without_rw(const std::string& runway) {
    return runway.rfind("RW", 0) == 0 ? runway.substr(2) : runway;
}

void check_position(double lat, double lon, const std::string& where) {
    if (!(lat >= -90 && lat <= 90)) fail(where, "latitude " + six_decimals(lat) + " out of range (-90..90)");
    if (!(lon >= -180 && lon <= 180)) fail(where, "longitude " + six_decimals(lon) + " out of range (-180..180)");
}

// A storable name made from a name the gauge cannot store: its letters and
// digits, upper case, cut to `max_chars`; empty when none are left.
std::string storable_name(const std::string& name, size_t max_chars) {
    std::string out;
    for (unsigned char c : name) {
        if (out.size() >= max_chars) break;
        if (std::isalnum(c) && c < 0x80) out += static_cast<char>(std::toupper(c));
    }
    return out;
}

// The airports' renamed identifiers are cut shorter, so that the plan's name
// DEPT*DEST stays within what the gauge stores.
constexpr size_t RENAMED_AIRPORT_CHARS = (MAX_WORD_CHARS - 1) / 2;

} // namespace

namespace detail {

Plan to_plan(const FileRoute& route, const std::string& file_name, const Databases& db,
             std::vector<std::string>* notes) {
    const auto& points = route.points;
    if (points.size() < 2)
        fail(file_name, "a plan needs a departure and a destination, the file has " + std::to_string(points.size()) +
                            " point" + (points.size() == 1 ? "" : "s"));
    if (points.size() > MAX_ENTRIES)
        fail(file_name, std::to_string(points.size()) + " points, the gauge takes at most " +
                            std::to_string(MAX_ENTRIES));
    Plan plan;
    for (size_t i = 0; i < points.size(); ++i) {
        const FilePoint& p = points[i];
        bool end = i == 0 || i + 1 == points.size();
        Entry e;
        bool placed_by_file = p.lat_deg.has_value();
        if (placed_by_file) {
            e.lat_deg = *p.lat_deg;
            e.lon_deg = *p.lon_deg;
            check_position(e.lat_deg, e.lon_deg, p.where);
        } else {
            // No position in the file: the airport of that identifier at the
            // two ends, else the waypoint record nearest the previous point,
            // as the gauge resolves a duplicate identifier.
            std::optional<Databases::Record> r;
            if (end || p.kind == PointKind::Airport) r = db.airport(p.ident);
            if (!r && i > 0) r = db.nearest_waypoint(p.ident, plan.entries.back().lat_deg, plan.entries.back().lon_deg);
            if (!r && i == 0 && !db.waypoints(p.ident).empty()) r = db.waypoints(p.ident).front();
            if (!r) fail(p.where, p.ident + " has no position in the file and is not in the databases");
            e.lat_deg = r->lat_deg;
            e.lon_deg = r->lon_deg;
        }
        // Kept to six decimals, as the library stores positions.
        e.lat_deg = std::strtod(six_decimals(e.lat_deg).c_str(), nullptr);
        e.lon_deg = std::strtod(six_decimals(e.lon_deg).c_str(), nullptr);

        e.ident = p.ident;
        if (std::string why = unstorable_ident(e.ident); !why.empty()) {
            // A point the file places keeps its place under a name the gauge
            // can store; one known only by its name must have that name.
            if (!placed_by_file) fail(p.where, "identifier \"" + e.ident + "\" cannot be stored: " + why);
            std::string name = storable_name(e.ident, end ? RENAMED_AIRPORT_CHARS : MAX_WORD_CHARS);
            if (name.empty()) name = latlon_name(e.lat_deg, e.lon_deg);
            if (notes && !p.ident.empty())
                notes->push_back(p.where + ": \"" + p.ident + "\" stored as " + name + " (" + why + ")");
            e.ident = name;
        }

        if (!(std::fabs(p.alt_ft) <= MAX_ALTITUDE_FT))
            fail(p.where, "altitude " + std::to_string(p.alt_ft) + " ft out of range");
        e.alt_ft = end ? 0 : static_cast<int>(std::lround(p.alt_ft));
        plan.entries.push_back(std::move(e));
    }
    plan.departure_runway = without_rw(route.departure_runway);
    plan.destination_runway = without_rw(route.destination_runway);
    plan.sid = route.sid;
    plan.star = route.star;
    check_plan(plan, file_name);
    return plan;
}

} // namespace detail

namespace {

PointKind kind_of_record(const std::string& kind) {
    if (kind.rfind("VOR", 0) == 0) return PointKind::Vor;
    if (kind.rfind("NDB", 0) == 0) return PointKind::Ndb;
    return PointKind::Fix;
}

// The kind a plan's entry is written as, from the databases (`ident`: the
// entry's identifier without a procedure prefix).
PointKind kind_of_entry(const Entry& e, const std::string& ident, bool end, const Databases& db) {
    auto near = [&](const Databases::Record& r) {
        return leg_geometry(e.lat_deg, e.lon_deg, r.lat_deg, r.lon_deg).distance <= SAME_POINT_NM;
    };
    if (end && db.airport(ident)) return PointKind::Airport;
    if (auto r = db.nearest_waypoint(ident, e.lat_deg, e.lon_deg); r && near(*r)) return kind_of_record(r->kind);
    if (auto a = db.airport(ident); a && near(*a)) return PointKind::Airport;
    // The gauge's plans run from airport to airport, found or not.
    return end ? PointKind::Airport : PointKind::LatLon;
}

} // namespace

namespace detail {

std::string latlon_name(double lat, double lon) {
    char s[32];
    snprintf(s, sizeof s, "%c%02d%c%03d", lat < 0 ? 'S' : 'N', static_cast<int>(std::fabs(lat)),
             lon < 0 ? 'W' : 'E', static_cast<int>(std::fabs(lon)));
    return s;
}

// Messages quote words of the file, which may hold line ends: a message stays
// one line, its control characters made blanks.
[[noreturn]] void fail(const std::string& where, const std::string& message) {
    std::string text = where + ": " + message;
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    throw FlightPlanError(text);
}

double parse_number(std::string_view text, const std::string& what, const std::string& where) {
    std::string s(text);
    size_t b = s.find_first_not_of(" \t\r\n");
    size_t e = s.find_last_not_of(" \t\r\n");
    std::string core = b == std::string::npos ? "" : s.substr(b, e - b + 1);
    bool plain = !core.empty();
    for (char c : core)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) plain = false;
    char* end = nullptr;
    double v = plain ? std::strtod(core.c_str(), &end) : 0;
    if (!plain || *end != '\0' || !std::isfinite(v))
        fail(where, what + " \"" + core + "\" is not a number");
    return v;
}

std::string six_decimals(double v) {
    char s[64];
    snprintf(s, sizeof s, "%f", v);
    return s;
}

} // namespace detail

std::string Plan::name() const {
    if (entries.empty()) return "*";
    return entries.front().ident + "*" + entries.back().ident;
}

void check_plan(const Plan& plan, const std::string& where) {
    if (plan.entries.size() < 2 || plan.entries.size() > MAX_ENTRIES)
        fail(where, std::to_string(plan.entries.size()) + " entries, the gauge takes 2 to " + std::to_string(MAX_ENTRIES));
    for (const Entry& e : plan.entries) {
        if (std::string why = unstorable_ident(e.ident); !why.empty())
            fail(where, "identifier \"" + e.ident + "\" cannot be stored: " + why);
        check_position(e.lat_deg, e.lon_deg, where + ": " + e.ident);
    }
    const std::pair<const char*, const std::string*> fields[] = {{"departure runway", &plan.departure_runway},
                                                                 {"destination runway", &plan.destination_runway},
                                                                 {"SID", &plan.sid},
                                                                 {"STAR", &plan.star}};
    for (const auto& [what, value] : fields)
        if (!value->empty() && !unstorable(*value).empty())
            fail(where, std::string(what) + " \"" + *value + "\" cannot be stored: " + unstorable(*value));
    if (plan.name().size() > MAX_WORD_CHARS)
        fail(where, "plan name " + plan.name() + " longer than " + std::to_string(MAX_WORD_CHARS) + " characters");
}

Plan read_plan(std::string_view text, const std::string& file_name, Format format, const Databases& db,
               std::vector<std::string>* notes) {
    return to_plan(format_row(format).read(text, file_name), file_name, db, notes);
}

Plan read_plan_file(const std::filesystem::path& file, const Databases& db, std::vector<std::string>* notes) {
    std::ifstream in(file, std::ios::binary);
    if (!in) fail(file.string(), "cannot open the file");
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) fail(file.string(), "cannot read the file");
    std::string s = text.str();
    return read_plan(s, file.string(), detect_format(file.string(), s), db, notes);
}

std::string write_plan(const Plan& plan, Format format, const Databases& db) {
    check_plan(plan, plan.name());
    OutRoute route{&plan, {}};
    for (size_t i = 0; i < plan.entries.size(); ++i) {
        const Entry& e = plan.entries[i];
        bool end = i == 0 || i + 1 == plan.entries.size();
        std::string ident = without_procedure_prefix(e.ident);
        // The airports at the two ends are never a procedure's waypoints.
        PointRole role = end || ident == e.ident ? PointRole::Route
                         : e.ident.rfind(SID_PREFIX, 0) == 0 ? PointRole::Sid
                                                             : PointRole::Star;
        route.points.push_back({&e, kind_of_entry(e, ident, end, db), ident, role});
    }
    return format_row(format).write(route);
}

} // namespace flightplan
