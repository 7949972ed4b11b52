// GPX 1.1 routes (.gpx, XML).
//
// Accepted form (other elements, namespaces' prefixes aside, are ignored):
//
//   <gpx version="1.1" ...>             version 1.1 only
//     <rte>                             the first route of the file
//       <rtept lat="47.449" lon="-122.309">   decimal degrees, required
//         <name>KSEA</name>             the identifier; a point without one is
//                                       a latitude/longitude point
//         <ele>131.1</ele>              metres above sea level, optional
//       </rtept>
//
// GPX has no runways, procedures or point kinds: the first and last points
// are the airports. Written: <gpx version="1.1" creator="panelhost"> with one <rte>,
// <ele> in metres to a tenth (which gives back the altitude to the foot) and
// only for points with an altitude.
//
// Flown tracks (write_track_gpx, flightplan.h) add a <trk> after the <rte>:
// one <trkseg> per part of the flight, each <trkpt lat lon> with <ele> in
// metres to a tenth and <time> in UTC to the millisecond.
#include "flightplan/flightplan.h"
#include "flightplan/xml_support.h"

#include <cmath>
#include <cstdio>

namespace flightplan::detail {

namespace {
constexpr double FEET_PER_METRE = 1.0 / 0.3048;
}

FileRoute read_gpx(std::string_view text, const std::string& file_name) {
    XmlFile xml(text, file_name, "gpx");
    std::string version = xml.root().attribute("version").value();
    if (version != "1.1")
        fail(xml.where(xml.root()), version.empty() ? "missing version (GPX 1.1 expected)"
                                                    : "unknown version " + version + " (known: 1.1)");
    pugi::xml_node rte = xml.root().child("rte");
    if (!rte) fail(xml.where(xml.root()), "no route (<rte>) in the file");

    FileRoute route;
    for (pugi::xml_node pt : rte.children("rtept")) {
        FilePoint p;
        p.where = xml.where(pt);
        p.ident = xml.optional_text(pt, "name");
        size_t n = route.points.size();
        p.kind = p.ident.empty() ? PointKind::LatLon : n == 0 ? PointKind::Airport : PointKind::Other;
        p.lat_deg = xml.attribute_number(pt, "lat");
        p.lon_deg = xml.attribute_number(pt, "lon");
        if (pt.child("ele")) p.alt_ft = xml.child_number(pt, "ele") * FEET_PER_METRE;
        route.points.push_back(std::move(p));
    }
    if (!route.points.empty() && route.points.back().kind == PointKind::Other)
        route.points.back().kind = PointKind::Airport;
    return route;
}

std::string write_gpx(const OutRoute& route) {
    pugi::xml_document doc;
    pugi::xml_node gpx = start_document(doc, "gpx");
    gpx.append_attribute("version") = "1.1";
    gpx.append_attribute("creator") = "panelhost";
    gpx.append_attribute("xmlns") = "http://www.topografix.com/GPX/1/1";
    pugi::xml_node rte = gpx.append_child("rte");
    rte.append_child("name").text() = route.plan->name().c_str();
    for (const OutPoint& p : route.points) {
        pugi::xml_node pt = rte.append_child("rtept");
        pt.append_attribute("lat") = six_decimals(p.entry->lat_deg).c_str();
        pt.append_attribute("lon") = six_decimals(p.entry->lon_deg).c_str();
        if (p.entry->alt_ft != 0) {
            char metres[32];
            snprintf(metres, sizeof metres, "%.1f", p.entry->alt_ft / FEET_PER_METRE);
            pt.append_child("ele").text() = metres;
        }
        pt.append_child("name").text() = p.ident.c_str();
    }
    return document_text(doc);
}

} // namespace flightplan::detail

namespace flightplan {

std::string write_track_gpx(const FlownTrack& track) {
    using detail::six_decimals;
    pugi::xml_document doc;
    pugi::xml_node gpx = detail::start_document(doc, "gpx");
    gpx.append_attribute("version") = "1.1";
    gpx.append_attribute("creator") = "panelhost";
    gpx.append_attribute("xmlns") = "http://www.topografix.com/GPX/1/1";
    pugi::xml_node metadata = gpx.append_child("metadata");
    metadata.append_child("name").text() = track.name.c_str();
    for (const auto& segment : track.segments) {
        if (segment.empty()) continue;
        metadata.append_child("time").text() = track_time_text(segment.front().time_s).c_str();
        break;
    }
    // A route of one point is no route a reader could use.
    if (track.route.size() >= 2) {
        pugi::xml_node rte = gpx.append_child("rte");
        rte.append_child("name").text() = "Route as flown";
        for (const TrackWaypoint& w : track.route) {
            pugi::xml_node pt = rte.append_child("rtept");
            pt.append_attribute("lat") = six_decimals(w.lat_deg).c_str();
            pt.append_attribute("lon") = six_decimals(w.lon_deg).c_str();
            pt.append_child("name").text() = w.ident.c_str();
        }
    }
    pugi::xml_node trk = gpx.append_child("trk");
    trk.append_child("name").text() = track.name.c_str();
    for (const auto& segment : track.segments) {
        if (segment.empty()) continue;
        pugi::xml_node seg = trk.append_child("trkseg");
        for (const TrackPoint& p : segment) {
            pugi::xml_node pt = seg.append_child("trkpt");
            pt.append_attribute("lat") = six_decimals(p.lat_deg).c_str();
            pt.append_attribute("lon") = six_decimals(p.lon_deg).c_str();
            char metres[32];
            snprintf(metres, sizeof metres, "%.1f", p.alt_ft / detail::FEET_PER_METRE);
            pt.append_child("ele").text() = metres;
            pt.append_child("time").text() = track_time_text(p.time_s).c_str();
        }
    }
    return detail::document_text(doc);
}

} // namespace flightplan
