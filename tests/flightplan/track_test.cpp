// Flown tracks: the thinning keeps every point it drops within its bounds of
// the line between the points it keeps, and keeps few on straight legs; the
// times read as dates; the GPX and KML files parse with pugixml and the GPX
// route reads back through the project's own GPX reader.
#include "flightplan/flightplan.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace flightplan;

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double M_PER_LAT_DEG = 111120.0;
constexpr double M_PER_FT = 0.3048;

// A flight sampled every `step_s` seconds for `duration_s`: position from a
// function of time (metres east and north of 47N 122W, feet).
struct Sampled {
    const char* what;
    double duration_s, step_s;
    std::function<void(double t, double& east_m, double& north_m, double& alt_ft)> path;
    size_t most_kept;   // an upper bound worked out from the path's shape
};

std::vector<TrackPoint> sample(const Sampled& s) {
    std::vector<TrackPoint> points;
    const double lat0 = 47.0, lon0 = -122.0;
    for (double t = 0; t <= s.duration_s + 1e-9; t += s.step_s) {
        double e = 0, n = 0, a = 0;
        s.path(t, e, n, a);
        points.push_back({32400 + t, lat0 + n / M_PER_LAT_DEG, lon0 + e / (M_PER_LAT_DEG * std::cos(lat0 * PI / 180)), a});
    }
    return points;
}

// How far a point lies from the line in time between its kept neighbours:
// metres east-west, north-south (on a flat map at the earlier point) and up.
void deviation(const TrackPoint& a, const TrackPoint& b, const TrackPoint& p, double out[3]) {
    const double f = (p.time_s - a.time_s) / (b.time_s - a.time_s);
    const double k = M_PER_LAT_DEG * std::cos(a.lat_deg * PI / 180);
    out[0] = std::fabs((p.lon_deg - (a.lon_deg + f * (b.lon_deg - a.lon_deg))) * k);
    out[1] = std::fabs((p.lat_deg - (a.lat_deg + f * (b.lat_deg - a.lat_deg))) * M_PER_LAT_DEG);
    out[2] = std::fabs((p.alt_ft - (a.alt_ft + f * (b.alt_ft - a.alt_ft))) * M_PER_FT);
}

TEST(TrackThinner, DroppedPointsStayWithinTheBoundsAndStraightLegsShrink) {
    const double speed = 128.0;                // metres a second, about 250 knots
    const double turn = 3.0 * PI / 180.0;      // a standard-rate turn, radians a second
    const double radius = speed / turn;
    const Sampled cases[] = {
        // An hour due south at one speed and height: a point a minute (the gap).
        {"straight and level", 3600, 0.5, [&](double t, double& e, double& n, double& a) {
             e = 0; n = -speed * t; a = 3000; }, 62},
        // A climb at 2000 ft a minute along a straight track.
        {"straight climb", 600, 0.5, [&](double t, double& e, double& n, double& a) {
             e = speed * t * 0.6; n = speed * t * 0.8; a = 3000 + 2000 * t / 60; }, 12},
        // A whole circle at standard rate: its shape needs points all round,
        // a chord of at most about 10 degrees (a 10 m sagitta at 2.4 km radius).
        {"turning", 120, 0.25, [&](double t, double& e, double& n, double& a) {
             e = radius * std::sin(turn * t); n = radius * (1 - std::cos(turn * t)); a = 5000; }, 60},
        // Level-off: the climb eases into level flight over a minute.
        {"levelling off", 300, 0.5, [&](double t, double& e, double& n, double& a) {
             e = speed * t; n = 0; a = 10000 - 1000 * std::exp(-t / 20); }, 40},
    };
    for (const Sampled& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<TrackPoint> seen = sample(c);
        TrackThinner thinner;
        for (const TrackPoint& p : seen) thinner.add(p);
        const std::vector<TrackPoint> kept = thinner.points();
        EXPECT_EQ(thinner.seen(), seen.size());
        ASSERT_GE(kept.size(), 2u);
        EXPECT_LE(kept.size(), c.most_kept);
        EXPECT_LT(kept.size(), seen.size());
        EXPECT_EQ(kept.front().time_s, seen.front().time_s);
        EXPECT_EQ(kept.back().time_s, seen.back().time_s);
        // Every seen point against the line between the kept ones around it.
        size_t k = 0;
        for (const TrackPoint& p : seen) {
            while (k + 1 < kept.size() && kept[k + 1].time_s < p.time_s) ++k;
            if (k + 1 >= kept.size()) break;
            double d[3];
            deviation(kept[k], kept[k + 1], p, d);
            EXPECT_LE(d[0], 10.0 + 1e-6) << "at " << p.time_s;
            EXPECT_LE(d[1], 10.0 + 1e-6) << "at " << p.time_s;
            EXPECT_LE(d[2], 3.0 + 1e-6) << "at " << p.time_s;
        }
        for (size_t i = 1; i < kept.size(); ++i) EXPECT_LE(kept[i].time_s - kept[i - 1].time_s, 60.0 + 1e-9);
    }
}

TEST(TrackThinner, PointsNotLaterThanTheLastArePassedOver) {
    TrackThinner thinner;
    thinner.add({10, 47, -122, 0});
    thinner.add({10, 47.1, -122, 0});
    thinner.add({9, 47.2, -122, 0});
    thinner.add({11, 47.001, -122, 0});
    EXPECT_EQ(thinner.seen(), 2u);
    ASSERT_EQ(thinner.points().size(), 2u);
    EXPECT_EQ(thinner.points()[1].lat_deg, 47.001);
}

TEST(TrackTimes, SecondsFromTheFirstMidnightAreUtcDates) {
    const struct {
        double time_s;
        const char* text;
    } cases[] = {
        {0, "2000-01-01T00:00:00.000Z"},
        {32400.5, "2000-01-01T09:00:00.500Z"},
        {59.9996, "2000-01-01T00:01:00.000Z"},          // rounded to the millisecond, carried
        {86400 + 3723.25, "2000-01-02T01:02:03.250Z"},
        {31 * 86400.0, "2000-02-01T00:00:00.000Z"},
        {59 * 86400.0, "2000-02-29T00:00:00.000Z"},     // 2000 is a leap year
        {366 * 86400.0, "2001-01-01T00:00:00.000Z"},
    };
    for (const auto& c : cases) EXPECT_EQ(track_time_text(c.time_s), c.text) << c.time_s;
}

FlownTrack sample_track() {
    FlownTrack t;
    t.name = "KSEA-KPDX";
    t.segments = {{{32400, 47.449, -122.309, 0}, {32500, 47.44, -122.30, 0}},
                  {{86400 + 10, 47.449, -122.309, 3000}, {86400 + 70, 47.2, -122.5, 3500.5}, {86400 + 130, 46.9, -122.6, 4000}}};
    t.route = {{"KSEA", 47.449, -122.309}, {"OLM", 46.971517, -122.901800}, {"KPDX", 45.588711, -122.597500}};
    return t;
}

TEST(TrackFiles, GpxHoldsTheTrackAndTheRouteTheGpxReaderReadsBack) {
    const FlownTrack track = sample_track();
    const std::string text = write_track_gpx(track);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(text.c_str())) << text;
    pugi::xml_node gpx = doc.child("gpx");
    EXPECT_STREQ(gpx.attribute("version").value(), "1.1");
    std::vector<size_t> per_segment;
    double last_ele = -1;
    std::string last_time;
    for (pugi::xml_node seg : gpx.child("trk").children("trkseg")) {
        per_segment.push_back(0);
        for (pugi::xml_node pt : seg.children("trkpt")) {
            ++per_segment.back();
            const std::string time = pt.child_value("time");
            EXPECT_LT(last_time, time);
            last_time = time;
            last_ele = std::stod(pt.child_value("ele"));
        }
    }
    EXPECT_EQ(per_segment, (std::vector<size_t>{2, 3}));
    EXPECT_NEAR(last_ele, 4000 * M_PER_FT, 0.05);
    EXPECT_EQ(last_time, "2000-01-02T00:02:10.000Z");

    // The route as the project's GPX reader takes it: the airports at the ends.
    const Plan plan = read_plan(text, "track.gpx", Format::Gpx, Databases{});
    ASSERT_EQ(plan.entries.size(), 3u);
    EXPECT_EQ(plan.entries[0].ident, "KSEA");
    EXPECT_EQ(plan.entries[1].ident, "OLM");
    EXPECT_NEAR(plan.entries[1].lat_deg, 46.971517, 1e-9);
    EXPECT_EQ(plan.entries[2].ident, "KPDX");

    // A route of one point is left out: there is no route to read.
    FlownTrack one = track;
    one.route.resize(1);
    pugi::xml_document without;
    ASSERT_TRUE(without.load_string(write_track_gpx(one).c_str()));
    EXPECT_FALSE(without.child("gpx").child("rte"));
    EXPECT_TRUE(without.child("gpx").child("trk").child("trkseg"));
}

TEST(TrackFiles, KmlHoldsALineWithAltitudesAndTheWaypoints) {
    const FlownTrack track = sample_track();
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(write_track_kml(track).c_str()));
    pugi::xml_node document = doc.child("kml").child("Document");
    std::vector<std::string> lines;
    for (pugi::xml_node mark : document.children("Placemark")) {
        pugi::xml_node line = mark.child("LineString");
        ASSERT_TRUE(line);
        EXPECT_STREQ(line.child_value("altitudeMode"), "absolute");
        lines.push_back(line.child_value("coordinates"));
    }
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "-122.309000,47.449000,914.4 -122.500000,47.200000,1067.0 -122.600000,46.900000,1219.2");
    std::vector<std::string> names;
    for (pugi::xml_node mark : document.child("Folder").children("Placemark")) {
        names.push_back(mark.child_value("name"));
        EXPECT_TRUE(mark.child("Point").child("coordinates"));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"KSEA", "OLM", "KPDX"}));
}

} // namespace
