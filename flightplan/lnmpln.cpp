// Little Navmap flight plans (.lnmpln, XML).
//
// Accepted form (other elements and attributes are ignored):
//
//   <LittleNavmap>
//     <Flightplan>
//       <Header><FileVersion>1.x</FileVersion></Header>     optional; major version 1
//       <Departure><Start>16L</Start></Departure>           optional; a runway
//                 ("RW" prefix allowed) is the departure runway, a parking
//                 or helipad name is ignored
//       <Waypoints>
//         <Waypoint>                                        one per point, in order
//           <Ident>KSEA</Ident>                             empty only for a USER point
//           <Type>AIRPORT</Type>                            AIRPORT, VOR, NDB, WAYPOINT, USER, ...
//           <Pos Lon="-122.309" Lat="47.449" Alt="433"/>    decimal degrees, feet; optional
//         </Waypoint>
//
// Written: the same elements, FileVersion 1.2, FlightplanType IFR and the
// highest altitude of the plan as CruisingAlt.
#include "flightplan/xml_support.h"

#include <algorithm>
#include <regex>

namespace flightplan::detail {

namespace {

PointKind kind_of_type(const std::string& type) {
    if (type == "AIRPORT") return PointKind::Airport;
    if (type == "VOR") return PointKind::Vor;
    if (type == "NDB") return PointKind::Ndb;
    if (type == "WAYPOINT") return PointKind::Fix;
    if (type == "USER") return PointKind::LatLon;
    return PointKind::Other;
}

const char* type_of_kind(PointKind k) {
    switch (k) {
    case PointKind::Airport: return "AIRPORT";
    case PointKind::Vor: return "VOR";
    case PointKind::Ndb: return "NDB";
    case PointKind::Fix: return "WAYPOINT";
    default: return "USER";
    }
}

bool is_runway(const std::string& s) {
    static const std::regex runway("(RW)?[0-9]{1,2}[LCRTW]?");
    return std::regex_match(s, runway);
}

} // namespace

FileRoute read_lnmpln(std::string_view text, const std::string& file_name) {
    XmlFile xml(text, file_name, "LittleNavmap");
    pugi::xml_node plan = xml.root().child("Flightplan");
    if (!plan) fail(xml.where(xml.root()), "missing <Flightplan>");

    if (pugi::xml_node header = plan.child("Header")) {
        std::string version = xml.optional_text(header, "FileVersion");
        if (!version.empty() && version.substr(0, version.find('.')) != "1")
            fail(xml.where(header.child("FileVersion")), "unknown file version " + version + " (known: 1.x)");
    }

    FileRoute route;
    std::string start = xml.optional_text(plan.child("Departure"), "Start");
    if (is_runway(start)) route.departure_runway = start;

    pugi::xml_node waypoints = plan.child("Waypoints");
    if (!waypoints) fail(xml.where(plan), "missing <Waypoints>");
    for (pugi::xml_node w : waypoints.children("Waypoint")) {
        FilePoint p;
        p.where = xml.where(w);
        p.kind = kind_of_type(xml.optional_text(w, "Type"));
        p.ident = xml.optional_text(w, "Ident");
        if (p.ident.empty() && p.kind != PointKind::LatLon) fail(p.where, "missing <Ident>");
        if (pugi::xml_node pos = w.child("Pos")) {
            p.lat_deg = xml.attribute_number(pos, "Lat");
            p.lon_deg = xml.attribute_number(pos, "Lon");
            if (pos.attribute("Alt")) p.alt_ft = xml.attribute_number(pos, "Alt");
        }
        route.points.push_back(std::move(p));
    }
    return route;
}

std::string write_lnmpln(const OutRoute& route) {
    pugi::xml_document doc;
    pugi::xml_node plan = start_document(doc, "LittleNavmap").append_child("Flightplan");

    int cruise_ft = 0;
    for (const OutPoint& p : route.points) cruise_ft = std::max(cruise_ft, p.entry->alt_ft);
    pugi::xml_node header = plan.append_child("Header");
    header.append_child("FlightplanType").text() = "IFR";
    header.append_child("CruisingAlt").text() = cruise_ft;
    header.append_child("FileVersion").text() = "1.2";
    if (!route.plan->departure_runway.empty())
        plan.append_child("Departure").append_child("Start").text() = route.plan->departure_runway.c_str();

    pugi::xml_node waypoints = plan.append_child("Waypoints");
    for (const OutPoint& p : route.points) {
        pugi::xml_node w = waypoints.append_child("Waypoint");
        w.append_child("Ident").text() = p.entry->ident.c_str();
        w.append_child("Type").text() = type_of_kind(p.kind);
        pugi::xml_node pos = w.append_child("Pos");
        pos.append_attribute("Lon") = six_decimals(p.entry->lon_deg).c_str();
        pos.append_attribute("Lat") = six_decimals(p.entry->lat_deg).c_str();
        pos.append_attribute("Alt") = p.entry->alt_ft;
    }
    return document_text(doc);
}

} // namespace flightplan::detail
