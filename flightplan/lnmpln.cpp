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
//       <Procedures>                                        optional
//         <SID Name="SEAW1" Runway="16L" Transition="T"/>   the SID label
//         <STAR Name="PDXN1" Runway="28L" Transition="T"/>  the STAR label;
//                 its runway (or an <Approach Runway=...>'s) is the
//                 destination runway
//       </Procedures>
//       <Waypoints>
//         <Waypoint>                                        one per point, in order
//           <Ident>KSEA</Ident>                             empty only for a USER point
//           <Type>AIRPORT</Type>                            AIRPORT, VOR, NDB, WAYPOINT, USER, ...
//           <Pos Lon="-122.309" Lat="47.449" Alt="433"/>    decimal degrees, feet; optional
//         </Waypoint>
//
// Written: the same elements, FileVersion 1.2, FlightplanType IFR and the
// highest altitude of the plan as CruisingAlt; SID and STAR with the runways
// (the destination runway only with a STAR: the format has no other place
// for it without an approach).
#include "flightplan/xml_support.h"

#include <algorithm>

namespace flightplan::detail {

namespace {

// Little Navmap's waypoint types. Read: any; written: the first of its kind.
constexpr KindWord KINDS[] = {
    {PointKind::Airport, "AIRPORT"},
    {PointKind::Vor, "VOR"},
    {PointKind::Ndb, "NDB"},
    {PointKind::Fix, "WAYPOINT"},
    {PointKind::LatLon, "USER"},
};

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
    if (looks_like_runway(start)) route.departure_runway = start;

    pugi::xml_node procedures = plan.child("Procedures");
    auto label = [&](const char* kind, std::string& runway) {
        pugi::xml_node p = procedures.child(kind);
        std::string name = p.attribute("Name").value();
        if (name.empty()) return std::string();
        std::string transition = p.attribute("Transition").value();
        std::string r = p.attribute("Runway").value();
        if (runway.empty() && looks_like_runway(r)) runway = r;
        if (r.rfind("RW", 0) == 0) r = r.substr(2);
        return procedure_label(transition.empty() ? name : name + "." + transition, r);
    };
    route.sid = label("SID", route.departure_runway);
    route.star = label("STAR", route.destination_runway);
    if (std::string r = procedures.child("Approach").attribute("Runway").value(); looks_like_runway(r))
        route.destination_runway = r;

    pugi::xml_node waypoints = plan.child("Waypoints");
    if (!waypoints) fail(xml.where(plan), "missing <Waypoints>");
    for (pugi::xml_node w : waypoints.children("Waypoint")) {
        FilePoint p;
        p.where = xml.where(w);
        p.kind = kind_of_word(KINDS, xml.optional_text(w, "Type"));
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

    int cruise_ft = cruise_altitude_ft(route);
    pugi::xml_node header = plan.append_child("Header");
    header.append_child("FlightplanType").text() = "IFR";
    header.append_child("CruisingAlt").text() = cruise_ft;
    header.append_child("FileVersion").text() = "1.2";
    if (!route.plan->departure_runway.empty())
        plan.append_child("Departure").append_child("Start").text() = route.plan->departure_runway.c_str();
    const Plan& fp = *route.plan;
    if (!fp.sid.empty() || !fp.star.empty()) {
        pugi::xml_node procedures = plan.append_child("Procedures");
        auto procedure = [&](const char* kind, const std::string& label, const std::string& runway) {
            if (label.empty()) return;
            LabelParts parts = split_label(label);
            pugi::xml_node p = procedures.append_child(kind);
            p.append_attribute("Name") = parts.procedure.c_str();
            if (!runway.empty()) p.append_attribute("Runway") = runway.c_str();
            if (!parts.transition.empty()) p.append_attribute("Transition") = parts.transition.c_str();
        };
        procedure("SID", fp.sid, fp.departure_runway);
        procedure("STAR", fp.star, fp.destination_runway);
    }

    pugi::xml_node waypoints = plan.append_child("Waypoints");
    for (const OutPoint& p : route.points) {
        pugi::xml_node w = waypoints.append_child("Waypoint");
        w.append_child("Ident").text() = p.ident.c_str();
        w.append_child("Type").text() = word_of_kind(KINDS, p.kind);
        pugi::xml_node pos = w.append_child("Pos");
        pos.append_attribute("Lon") = six_decimals(p.entry->lon_deg).c_str();
        pos.append_attribute("Lat") = six_decimals(p.entry->lat_deg).c_str();
        pos.append_attribute("Alt") = p.entry->alt_ft;
    }
    return document_text(doc);
}

} // namespace flightplan::detail
