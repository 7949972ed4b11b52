// The flown track's recorder; see flight_track.h.
#include "panelhost/server/flight_track.h"

#include "panelhost/aircraft/aircraft.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace panelhost::server {

namespace {

// Added once for each time the clock went back, so the times of points keep growing across
// midnight.
constexpr double SECONDS_PER_DAY = 86400.0;
// The flight started at an airport when one lies within this distance.
constexpr double AIRPORT_AT_START_NM = 1.0;
// 0.05 degrees of latitude is 3 nm. A degree of longitude shrinks with the cosine of the latitude,
// so the box is narrower east to west away from the equator.
constexpr double AIRPORT_BOX_DEG = 0.05;   // the box looked in for it (about 3 nm north-south)

// Returns the first word separated by whitespace, or an empty string when the text is blank.
std::string first_word(const std::string& text) {
    std::istringstream words(text);
    std::string word;
    words >> word;
    return word;
}

// Uses rfind at position 0 as a prefix test: "SD|ABC" becomes "ABC", and any other identifier is
// returned unchanged.
std::string without_mark(const std::string& ident) {
    return ident.rfind("SD|", 0) == 0 || ident.rfind("SR|", 0) == 0 ? ident.substr(3) : ident;
}

// Treats a minute of arc as a nautical mile on a flat patch. std::remainder wraps the longitude
// difference into [-180, 180], so going from 179 to -179 at the equator gives 2 degrees, which is
// 120 nm.
double distance_nm(double lat1, double lon1, double lat2, double lon2) {
    constexpr double RAD = 3.14159265358979323846 / 180.0;
    const double dlat = (lat2 - lat1) * 60.0;
    const double dlon = std::remainder(lon2 - lon1, 360.0) * 60.0 * std::cos((lat1 + lat2) / 2 * RAD);
    return std::hypot(dlat, dlon);
}

} // namespace

// Assigning a fresh object resets every field, the route and the segments alike.
void FlightTrack::restart() { *this = FlightTrack(); }

// Drops a waypoint only when it repeats the last one, so the same identifier can still appear
// again later in the route.
void FlightTrack::add_waypoint(flightplan::TrackWaypoint w) {
    if (!route_.empty() && route_.back().ident == w.ident) return;
    route_.push_back(std::move(w));
}

// A new part of the flight: the route starts over from its airport, when it
// starts at one, and the waypoint active now.
void FlightTrack::start_segment(const AircraftView& a, NavDatabase& nav) {
    // Each segment gets its own thinner, and the route begins again.
    segments_.emplace_back();
    route_.clear();
    auto index = nav.current();
    bool truncated = false;
    const GeoBox box{a.lat_deg - AIRPORT_BOX_DEG, a.lon_deg - AIRPORT_BOX_DEG, a.lat_deg + AIRPORT_BOX_DEG,
                     a.lon_deg + AIRPORT_BOX_DEG};
    const NavPoint* nearest = nullptr;
    // The search starts at the 1 nm limit, so only airports within it are considered; with <=, a
    // later airport at an equal distance replaces an earlier one.
    double best = AIRPORT_AT_START_NM;
    // The mask selects the Airport kind only, and the query returns at most 100 points.
    for (const NavPoint* p : index->query(box, 1u << static_cast<int>(NavKind::Airport), 100, &truncated)) {
        const double d = distance_nm(a.lat_deg, a.lon_deg, p->lat_deg, p->lon_deg);
        if (d <= best) {
            best = d;
            nearest = p;
        }
    }
    if (nearest) add_waypoint({nearest->ident, nearest->lat_deg, nearest->lon_deg});
    // active_ still holds the waypoint placed before the placement, so the new route reads
    // airport, then the waypoint active now.
    if (active_) add_waypoint(*active_);
}

void FlightTrack::frame(const AircraftView& a, const std::string& strip_line_2, const std::string& scratchpad,
                        NavDatabase& nav) {
    // The route: a position typed is remembered until it shows as the
    // active waypoint; each new active waypoint is placed once.
    if (auto typed = read_typed_position(scratchpad)) last_typed_ = typed;
    const std::string active = first_word(strip_line_2);
    // last_active_ is updated even when no fix is found, so an identifier that cannot be placed is
    // not tried again until the strip shows a different word.
    if (!active.empty() && active != last_active_) {
        last_active_ = active;
        std::optional<Fix> fix;
        // The order of preference is a typed position whose short form matches, then a
        // whole-degree name, then the nearest database record.
        if (last_typed_ && last_typed_->short_form == active)
            fix = Fix{active, last_typed_->lat_deg, last_typed_->lon_deg};
        if (!fix) fix = read_short_form(active);
        if (!fix) fix = nav.current()->waypoint_near(without_mark(active), a.lat_deg, a.lon_deg);
        if (fix) {
            active_ = flightplan::TrackWaypoint{without_mark(active), fix->lat_deg, fix->lon_deg};
            add_waypoint(*active_);
        }
    }

    // The track: a placement starts a new segment (the flight time went
    // back, or stayed at its start while the aircraft moved).
    const bool same_place = a.lat_deg == last_lat_ && a.lon_deg == last_lon_ && a.alt_ft == last_alt_;
    // A placement is seen when the flight time goes back, or when it stays the same while the
    // position or altitude changes.
    const bool placed = moved_ && (a.flight_time_s < last_flight_time_s_ ||
                                   (a.flight_time_s == last_flight_time_s_ && !same_place));
    if (moved_ && !placed && a.flight_time_s == last_flight_time_s_) return;   // no time flown
    // Once full, the track records nothing more: no new points and no new segments.
    if (full_) return;
    if (!moved_ || placed) start_segment(a, nav);
    // Allows 1e-6 s of slack. For example, 86399.5 followed by 0.3 moves day_ to 1, so the time
    // becomes 86400.3.
    if (moved_ && a.clock_s + 1e-6 < last_clock_s_) ++day_;
    const bool first = !moved_;
    moved_ = true;
    last_flight_time_s_ = a.flight_time_s;
    last_lat_ = a.lat_deg;
    last_lon_ = a.lon_deg;
    last_alt_ = a.alt_ft;
    last_clock_s_ = a.clock_s;
    // Times only grow: a placement takes no time, so its segment starts
    // with the first point flown after it.
    const double time_s = day_ * SECONDS_PER_DAY + a.clock_s;
    // The first point is always kept. After a placement, a point whose time does not exceed the
    // last one is dropped, so the segment starts with the first frame flown after it.
    if (!first && time_s <= last_time_s_) return;
    last_time_s_ = time_s;
    segments_.back().add({time_s, a.lat_deg, a.lon_deg, a.alt_ft});
    // Counts the points the thinners kept, not the points they were shown.
    full_ = points_kept() >= MAX_TRACK_POINTS;
}

flightplan::FlownTrack FlightTrack::track() const {
    flightplan::FlownTrack t;
    // The name uses the route's first and last identifiers only when the route holds at least two
    // waypoints.
    t.name = route_.size() >= 2 ? "Corvane cockpit: " + route_.front().ident + " to " + route_.back().ident
                                : std::string("Corvane cockpit flight");
    if (full_) t.name += " (the first " + std::to_string(MAX_TRACK_POINTS) + " points)";
    for (const auto& s : segments_) t.segments.push_back(s.points());
    t.route = route_;
    return t;
}

size_t FlightTrack::points_seen() const {
    size_t n = 0;
    for (const auto& s : segments_) n += s.seen();
    return n;
}

size_t FlightTrack::points_kept() const {
    size_t n = 0;
    for (const auto& s : segments_) n += s.kept();
    return n;
}

// ---------------------------------------------------------------------------

namespace {

class TrackWatcher final : public ScenarioWatcher {
public:
    TrackWatcher(fs::path file, bool kml) : file_(std::move(file)), kml_(kml) {}

    // Frames before the script makes its aircraft are skipped. The databases are loaded from the
    // working folder at the first frame that has one.
    void frame(const Host& host, const Aircraft* aircraft) override {
        if (!aircraft) return;
        if (!nav_) nav_ = std::make_unique<NavDatabase>(fs::current_path());
        // When the CDU gauge or one of its elements is absent, the lines read as empty: the
        // positions are still recorded, but no waypoints are placed.
        const Gauge* cdu = host.find("HOV.FMC");
        auto line = [cdu](const char* name) {
            if (!cdu) return std::string();
            auto index = cdu->element_index(name);
            return index ? cdu->element(*index).text : std::string();
        };
        track_.frame(view_of(*aircraft), line("mini2"), line("scratch"), *nav_);
    }

    // Writes the whole track once, at the end of the run, and throws when the stream fails.
    void finish() override {
        std::ofstream out(file_, std::ios::binary | std::ios::trunc);
        out << (kml_ ? track_.kml() : track_.gpx());
        out.flush();
        if (!out) throw std::runtime_error("cannot write the track " + file_.string());
    }

private:
    fs::path file_;
    bool kml_;
    std::unique_ptr<NavDatabase> nav_;
    FlightTrack track_;
};

} // namespace

std::shared_ptr<ScenarioWatcher> make_track_watcher(const std::string& file) {
    std::string ext = fs::path(file).extension().string();
    // The extension is lowercased first, so "OUT.GPX" is accepted too.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext != ".gpx" && ext != ".kml")
        throw std::runtime_error("--track " + file + ": the file's name ends in .gpx or .kml (GPX 1.1 or KML)");
    // The path is made absolute now, against the current folder, so a later change of the working
    // folder does not move the output.
    return std::make_shared<TrackWatcher>(fs::absolute(file), ext == ".kml");
}

} // namespace panelhost::server
