// Garmin flight plans (.fpl, FlightPlan v1 XML).
//
// Accepted form (other elements, and the namespace, are ignored):
//
//   <flight-plan xmlns="http://www8.garmin.com/xmlschemas/FlightPlan/v1">
//     <waypoint-table>                       optional
//       <waypoint>
//         <identifier>SEA</identifier>       required
//         <type>VOR</type>                   AIRPORT, VOR, NDB, INT, INT-VRP or USER WAYPOINT
//         <country-code>K1</country-code>    optional
//         <lat>47.435</lat> <lon>-122.31</lon>   decimal degrees, required
//       </waypoint>
//     </waypoint-table>
//     <route>                                the first route of the file, required
//       <route-point>                        one per point, in order
//         <waypoint-identifier>SEA</waypoint-identifier>      required
//         <waypoint-type>VOR</waypoint-type>                  optional
//         <waypoint-country-code>K1</waypoint-country-code>   optional
//       </route-point>
//
// A route point takes the position of the table's waypoint of the same
// identifier, type and country code (what the point leaves out is not
// compared); a point the table does not hold is placed from the databases.
// The format has no altitudes (a waypoint's elevation is its ground's), no
// runways and no procedures. The first and last points are the airports.
//
// Written: the waypoint table (one waypoint per identifier and type) and one
// route named "DEPT DEST"; two points of one identifier and type at
// different places cannot be told apart by the route, so such a plan is
// refused rather than written with one point moved.
#include "flightplan/xml_support.h"

#include <cmath>
#include <map>

namespace flightplan::detail {

namespace {

// Garmin's waypoint types. Read: any; written: the first of its kind.
constexpr KindWord KINDS[] = {
    {PointKind::Airport, "AIRPORT"},
    {PointKind::Vor, "VOR"},
    {PointKind::Ndb, "NDB"},
    {PointKind::Fix, "INT"},
    {PointKind::Fix, "INT-VRP"},
    {PointKind::LatLon, "USER WAYPOINT"},
};

struct TableWaypoint {
    std::string ident, type, country;
    double lat_deg, lon_deg;
};

} // namespace

FileRoute read_fpl(std::string_view text, const std::string& file_name) {
    XmlFile xml(text, file_name, "flight-plan");
    std::vector<TableWaypoint> table;
    for (pugi::xml_node w : xml.root().child("waypoint-table").children("waypoint"))
        table.push_back({xml.child_text(w, "identifier"), xml.optional_text(w, "type"),
                         xml.optional_text(w, "country-code"), xml.child_number(w, "lat"),
                         xml.child_number(w, "lon")});
    pugi::xml_node rte = xml.root().child("route");
    if (!rte) fail(xml.where(xml.root()), "no route (<route>) in the file");

    FileRoute route;
    for (pugi::xml_node rp : rte.children("route-point")) {
        FilePoint p;
        p.where = xml.where(rp);
        p.ident = xml.child_text(rp, "waypoint-identifier");
        std::string type = xml.optional_text(rp, "waypoint-type");
        std::string country = xml.optional_text(rp, "waypoint-country-code");
        p.kind = kind_of_word(KINDS, type);
        for (const TableWaypoint& w : table) {
            if (w.ident != p.ident || (!type.empty() && w.type != type) || (!country.empty() && w.country != country))
                continue;
            p.lat_deg = w.lat_deg;
            p.lon_deg = w.lon_deg;
            if (type.empty()) p.kind = kind_of_word(KINDS, w.type);
            break;
        }
        route.points.push_back(std::move(p));
    }
    if (!route.points.empty()) route.points.front().kind = route.points.back().kind = PointKind::Airport;
    return route;
}

std::string write_fpl(const OutRoute& route) {
    pugi::xml_document doc;
    pugi::xml_node root = start_document(doc, "flight-plan");
    root.append_attribute("xmlns") = "http://www8.garmin.com/xmlschemas/FlightPlan/v1";
    pugi::xml_node table = root.append_child("waypoint-table");
    std::map<std::pair<std::string, std::string>, const Entry*> written;
    for (const OutPoint& p : route.points) {
        const char* type = word_of_kind(KINDS, p.kind);
        auto [it, fresh] = written.try_emplace({p.ident, type}, p.entry);
        if (!fresh) {
            if (it->second->lat_deg != p.entry->lat_deg || it->second->lon_deg != p.entry->lon_deg)
                fail(route.plan->name(), "two points named " + p.ident +
                                             " at different places; a Garmin flight plan holds one place per name");
            continue;
        }
        pugi::xml_node w = table.append_child("waypoint");
        w.append_child("identifier").text() = p.ident.c_str();
        w.append_child("type").text() = type;
        w.append_child("country-code");
        w.append_child("lat").text() = six_decimals(p.entry->lat_deg).c_str();
        w.append_child("lon").text() = six_decimals(p.entry->lon_deg).c_str();
        w.append_child("comment");
    }
    pugi::xml_node rte = root.append_child("route");
    std::string name = route.points.front().ident + " " + route.points.back().ident;
    rte.append_child("route-name").text() = name.c_str();
    rte.append_child("flight-plan-index").text() = 1;
    for (const OutPoint& p : route.points) {
        pugi::xml_node rp = rte.append_child("route-point");
        rp.append_child("waypoint-identifier").text() = p.ident.c_str();
        rp.append_child("waypoint-type").text() = word_of_kind(KINDS, p.kind);
        rp.append_child("waypoint-country-code");
    }
    return document_text(doc);
}

} // namespace flightplan::detail
