// FlightGear route-manager flight plans (.fgfp or .xml, XML PropertyList).
//
// Accepted form (other properties are ignored; a property's type attribute
// is not relied on):
//
//   <PropertyList>
//     <version>2</version>                  optional; 1 or 2
//     <departure>
//       <airport>KSEA</airport>             the departure airport
//       <runway>16L</runway>                optional
//       <sid>SEAW1</sid>                    optional, the SID label (with the
//       <transition>T</transition>          transition and the runway)
//     </departure>
//     <destination> ... </destination>      the same for the destination, with
//                                           <star> for the STAR label
//     <route>
//       <wp>                                one per point, in order
//         <type>navaid</type>               "runway" points are skipped (the
//                                           runway is the one above)
//         <ident>OLM</ident>                required
//         <lat>46.97</lat> <lon>-122.90</lon>   decimal degrees; optional, both or neither
//         <altitude-ft>10000</altitude-ft>  optional
//       </wp>
//
// When the route does not begin with the departure airport (or end with the
// destination airport) that airport is added, placed from the databases.
//
// Written: version 2, the departure and destination with their runways and
// procedures, and
// every point (airports included) as a wp of type "navaid" ("basic" for a
// latitude/longitude point) with ident, lat, lon and altitude-ft when it has
// one.
#include "flightplan/xml_support.h"


namespace flightplan::detail {

FileRoute read_fgfp(std::string_view text, const std::string& file_name) {
    XmlFile xml(text, file_name, "PropertyList");
    pugi::xml_node root = xml.root();
    if (pugi::xml_node v = root.child("version")) {
        std::string version = xml.optional_text(root, "version");
        if (version != "1" && version != "2") fail(xml.where(v), "unknown version " + version + " (known: 1, 2)");
    }
    pugi::xml_node departure = root.child("departure");
    pugi::xml_node destination = root.child("destination");
    if (!departure) fail(xml.where(root), "missing <departure>");
    if (!destination) fail(xml.where(root), "missing <destination>");
    pugi::xml_node wps = root.child("route");
    if (!wps) fail(xml.where(root), "missing <route>");

    FileRoute route;
    route.departure_runway = xml.optional_text(departure, "runway");
    route.destination_runway = xml.optional_text(destination, "runway");
    auto label = [&](const pugi::xml_node& side, const char* kind, const std::string& runway) {
        std::string name = xml.optional_text(side, kind);
        if (name.empty()) return std::string();
        std::string transition = xml.optional_text(side, "transition");
        return procedure_label(transition.empty() ? name : name + "." + transition,
                               runway.rfind("RW", 0) == 0 ? runway.substr(2) : runway);
    };
    route.sid = label(departure, "sid", route.departure_runway);
    route.star = label(destination, "star", route.destination_runway);

    auto airport = [&](const pugi::xml_node& side) {
        FilePoint p;
        p.where = xml.where(side);
        p.kind = PointKind::Airport;
        p.ident = xml.child_text(side, "airport");
        return p;
    };
    FilePoint first = airport(departure);
    FilePoint last = airport(destination);

    for (pugi::xml_node wp : wps.children("wp")) {
        if (xml.optional_text(wp, "type") == "runway") continue;
        FilePoint p;
        p.where = xml.where(wp);
        p.ident = xml.child_text(wp, "ident");
        bool has_lat = wp.child("lat"), has_lon = wp.child("lon");
        if (has_lat != has_lon) fail(p.where, has_lat ? "missing <lon>" : "missing <lat>");
        if (has_lat) {
            p.lat_deg = xml.child_number(wp, "lat");
            p.lon_deg = xml.child_number(wp, "lon");
        }
        if (wp.child("altitude-ft")) p.alt_ft = xml.child_number(wp, "altitude-ft");
        route.points.push_back(std::move(p));
    }
    if (route.points.empty() || route.points.front().ident != first.ident)
        route.points.insert(route.points.begin(), first);
    else
        route.points.front().kind = PointKind::Airport;
    if (route.points.size() < 2 || route.points.back().ident != last.ident)
        route.points.push_back(last);
    else
        route.points.back().kind = PointKind::Airport;
    return route;
}

std::string write_fgfp(const OutRoute& route) {
    pugi::xml_document doc;
    pugi::xml_node root = start_document(doc, "PropertyList");
    auto typed = [](pugi::xml_node parent, const char* name, const char* type) {
        pugi::xml_node n = parent.append_child(name);
        n.append_attribute("type") = type;
        return n;
    };
    typed(root, "version", "int").text() = 2;
    const Plan& plan = *route.plan;
    auto side = [&](const char* name, const OutPoint& airport, const std::string& runway, const char* kind,
                    const std::string& label) {
        pugi::xml_node s = root.append_child(name);
        typed(s, "airport", "string").text() = airport.ident.c_str();
        if (!runway.empty()) typed(s, "runway", "string").text() = runway.c_str();
        if (label.empty()) return;
        LabelParts parts = split_label(label);
        typed(s, kind, "string").text() = parts.procedure.c_str();
        if (!parts.transition.empty()) typed(s, "transition", "string").text() = parts.transition.c_str();
    };
    side("departure", route.points.front(), plan.departure_runway, "sid", plan.sid);
    side("destination", route.points.back(), plan.destination_runway, "star", plan.star);

    pugi::xml_node wps = root.append_child("route");
    for (size_t i = 0; i < route.points.size(); ++i) {
        const Entry& e = *route.points[i].entry;
        const std::string& ident = route.points[i].ident;
        pugi::xml_node wp = wps.append_child("wp");
        if (i > 0) wp.append_attribute("n") = static_cast<unsigned>(i);
        typed(wp, "type", "string").text() = route.points[i].kind == PointKind::LatLon ? "basic" : "navaid";
        typed(wp, "ident", "string").text() = ident.c_str();
        typed(wp, "lat", "double").text() = six_decimals(e.lat_deg).c_str();
        typed(wp, "lon", "double").text() = six_decimals(e.lon_deg).c_str();
        if (e.alt_ft != 0) typed(wp, "altitude-ft", "double").text() = e.alt_ft;
    }
    return document_text(doc);
}

} // namespace flightplan::detail
