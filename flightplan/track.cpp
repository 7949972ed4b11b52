// Flown tracks: the thinning of a track as it is flown, its times as text,
// and the KML writer (the GPX one is in gpx.cpp with the GPX routes).
//
// KML written: <kml xmlns="http://www.opengis.net/kml/2.2"><Document> with the
// track's name, one <Placemark> per segment holding a <LineString> with
// <altitudeMode>absolute</altitudeMode> and its <coordinates> as
// "longitude,latitude,altitude" triples (degrees to six decimals, metres to
// a tenth), then a <Folder> of the route's waypoints, a <Placemark> with a
// <Point> each.
#include "flightplan/flightplan.h"
#include "flightplan/xml_support.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace flightplan {

namespace {

constexpr double METRES_PER_FOOT = 0.3048;
constexpr double METRES_PER_LAT_DEG = 1852.0 * 60.0;   // a minute of latitude is a nautical mile
constexpr double PI = 3.14159265358979323846;

// Year, month and day of a count of days since 1970-01-01 (the proleptic
// Gregorian calendar; H. Hinnant's civil_from_days).
void civil_from_days(long z, int& year, int& month, int& day) {
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

// Days from 1970-01-01 to TRACK_DATE.
constexpr long TRACK_DATE_DAYS = 10957;

std::string coordinate_triple(const TrackPoint& p) {
    char s[96];
    std::snprintf(s, sizeof s, "%.6f,%.6f,%.1f", p.lon_deg, p.lat_deg, p.alt_ft * METRES_PER_FOOT);
    return s;
}

} // namespace

std::string track_time_text(double time_s) {
    // Whole milliseconds, so that 59.9996 s does not print as "60.000".
    const long long ms = std::llround(std::max(time_s, 0.0) * 1000.0);
    const long long day = ms / 86400000LL;
    const long long in_day = ms % 86400000LL;
    int year = 0, month = 0, mday = 0;
    civil_from_days(TRACK_DATE_DAYS + static_cast<long>(day), year, month, mday);
    char s[64];
    std::snprintf(s, sizeof s, "%04d-%02d-%02dT%02lld:%02lld:%02lld.%03lldZ", year, month, mday, in_day / 3600000,
                  in_day / 60000 % 60, in_day / 1000 % 60, in_day % 1000);
    return s;
}

// ---------------------------------------------------------------------------
// Thinning

void TrackThinner::offsets(const TrackPoint& p, double out[3]) const {
    const TrackPoint& a = kept_.back();
    double dlon = p.lon_deg - a.lon_deg;
    if (dlon > 180) dlon -= 360;
    if (dlon < -180) dlon += 360;
    out[0] = dlon * metres_per_lon_deg_;
    out[1] = (p.lat_deg - a.lat_deg) * METRES_PER_LAT_DEG;
    out[2] = (p.alt_ft - a.alt_ft) * METRES_PER_FOOT;
}

void TrackThinner::anchor_at(const TrackPoint& point) {
    kept_.push_back(point);
    metres_per_lon_deg_ = METRES_PER_LAT_DEG * std::cos(point.lat_deg * PI / 180.0);
}

// The rates from the anchor that pass `point` within the tolerances.
void TrackThinner::start_ranges(const TrackPoint& point) {
    const double dt = point.time_s - kept_.back().time_s;
    const double tolerance[3] = {tolerance_.horizontal_m, tolerance_.horizontal_m, tolerance_.vertical_m};
    double at[3];
    offsets(point, at);
    for (int k = 0; k < 3; ++k) {
        low_[k] = (at[k] - tolerance[k]) / dt;
        high_[k] = (at[k] + tolerance[k]) / dt;
    }
}

void TrackThinner::add(const TrackPoint& point) {
    const TrackPoint* last = pending_ ? &*pending_ : kept_.empty() ? nullptr : &kept_.back();
    if (last && !(point.time_s > last->time_s)) return;
    ++seen_;
    if (kept_.empty()) {
        anchor_at(point);
        return;
    }
    if (!pending_) {
        pending_ = point;
        start_ranges(point);
        return;
    }
    const double dt = point.time_s - kept_.back().time_s;
    double at[3];
    offsets(point, at);
    bool straight = dt <= tolerance_.max_gap_s;
    for (int k = 0; k < 3 && straight; ++k) {
        const double rate = at[k] / dt;
        straight = rate >= low_[k] && rate <= high_[k];
    }
    if (straight) {
        // The line from the anchor to this point holds every point since;
        // the range narrows to the rates that also pass this one.
        const double tolerance[3] = {tolerance_.horizontal_m, tolerance_.horizontal_m, tolerance_.vertical_m};
        for (int k = 0; k < 3; ++k) {
            low_[k] = std::max(low_[k], (at[k] - tolerance[k]) / dt);
            high_[k] = std::min(high_[k], (at[k] + tolerance[k]) / dt);
        }
        pending_ = point;
        return;
    }
    // The path bent (or the gap grew too long): the last point seen is kept
    // and the next stretch is measured from it.
    anchor_at(*pending_);
    pending_ = point;
    start_ranges(point);
}

std::vector<TrackPoint> TrackThinner::points() const {
    std::vector<TrackPoint> all = kept_;
    if (pending_) all.push_back(*pending_);
    return all;
}

// ---------------------------------------------------------------------------
// KML

std::string write_track_kml(const FlownTrack& track) {
    pugi::xml_document doc;
    pugi::xml_node kml = detail::start_document(doc, "kml");
    kml.append_attribute("xmlns") = "http://www.opengis.net/kml/2.2";
    pugi::xml_node document = kml.append_child("Document");
    document.append_child("name").text() = track.name.c_str();
    int number = 0;
    for (const auto& segment : track.segments) {
        if (segment.empty()) continue;
        pugi::xml_node mark = document.append_child("Placemark");
        ++number;
        mark.append_child("name").text() =
            (track.segments.size() > 1 ? "Track, part " + std::to_string(number) : std::string("Track")).c_str();
        mark.append_child("description").text() =
            (track_time_text(segment.front().time_s) + " to " + track_time_text(segment.back().time_s)).c_str();
        pugi::xml_node line = mark.append_child("LineString");
        line.append_child("altitudeMode").text() = "absolute";
        std::string coordinates;
        for (const TrackPoint& p : segment) coordinates += (coordinates.empty() ? "" : " ") + coordinate_triple(p);
        line.append_child("coordinates").text() = coordinates.c_str();
    }
    if (!track.route.empty()) {
        pugi::xml_node folder = document.append_child("Folder");
        folder.append_child("name").text() = "Route as flown";
        for (const TrackWaypoint& w : track.route) {
            pugi::xml_node mark = folder.append_child("Placemark");
            mark.append_child("name").text() = w.ident.c_str();
            char at[64];
            std::snprintf(at, sizeof at, "%.6f,%.6f,0", w.lon_deg, w.lat_deg);
            mark.append_child("Point").append_child("coordinates").text() = at;
        }
    }
    return detail::document_text(doc);
}

} // namespace flightplan
