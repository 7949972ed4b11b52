// The XML flight plan of the FSX / Prepar3D / MSFS family (.pln).
//
// Accepted form (other elements are ignored; element names as written):
//
//   <SimBase.Document ...>
//     <FlightPlan.FlightPlan>
//       <DepartureID>KSEA</DepartureID>            the departure airport
//       <DepartureLLA>POSITION</DepartureLLA>      optional, its position
//       <DestinationID>KPDX</DestinationID>        the destination airport
//       <DestinationLLA>POSITION</DestinationLLA>  optional
//       <DeparturePosition>16L</DeparturePosition> optional; a runway is the
//                                                  departure runway, a parking
//                                                  place is ignored
//       <DepartureDetails>, <ArrivalDetails>, <ApproachDetails>   optional
//                 (the newer simulators): <DepartureFP>, <ArrivalFP>,
//                 <RunwayNumberFP>, <RunwayDesignatorFP> as in a waypoint
//       <ATCWaypoint id="SEA">                     one per point, in order
//         <ATCWaypointType>VOR</ATCWaypointType>   Airport, Intersection, VOR,
//                                                  NDB or User (others: a
//                                                  point of no kind)
//         <WorldPosition>POSITION</WorldPosition>  optional
//         <DepartureFP>SEAW1</DepartureFP>         the point belongs to this SID
//         <ArrivalFP>PDXN1</ArrivalFP>             ... to this STAR
//         <RunwayNumberFP>16</RunwayNumberFP>      the runway of its procedure
//         <RunwayDesignatorFP>LEFT</RunwayDesignatorFP>   LEFT, RIGHT, CENTER,
//                                                  NONE; on the destination
//                                                  airport: the arrival runway
//         <ICAO><ICAOIdent>SEA</ICAOIdent></ICAO>  the identifier when the id
//                                                  attribute is missing
//       </ATCWaypoint>
//
// POSITION is "LAT,LON[,ALT]": LAT a hemisphere N or S, degrees, then
// optionally minutes with "'" and seconds with '"' (N47° 26' 56.60"), or
// decimal minutes (N47° 26.943'), or decimal degrees (N47.449°); the degree
// sign in UTF-8, Latin-1 or missing; blanks between the parts allowed. LON
// the same with E or W. ALT feet, with or without a sign, its decimals after a
// point or a comma (+000078,00). Anything else is refused with the element
// named.
//
// When the waypoints do not begin with the departure airport (or end with the
// destination) it is added, at its LLA position or placed from the databases;
// an airport waypoint without a WorldPosition takes the LLA position too.
// A waypoint of the SID (STAR) is stored with the gauge's "SD|" ("SR|")
// before its identifier, and the procedure as the plan's label.
//
// Written: FPType IFR, the highest altitude as CruisingAlt, the airports with
// their positions and names, the departure runway as DeparturePosition, the
// procedures both ways (DepartureDetails / ArrivalDetails, and DepartureFP /
// ArrivalFP with the runway on their waypoints), every point as an
// ATCWaypoint with its kind, WorldPosition (seconds to four decimals) and
// ICAOIdent; the destination airport carries the arrival runway.
#include "flightplan/xml_support.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace flightplan::detail {

namespace {

// The ATCWaypointType words. Read: any; written: the first of its kind.
constexpr KindWord KINDS[] = {
    {PointKind::Airport, "Airport"},
    {PointKind::Vor, "VOR"},
    {PointKind::Ndb, "NDB"},
    {PointKind::Fix, "Intersection"},
    {PointKind::LatLon, "User"},
};

// Reads one coordinate ("N47° 26' 56.60\"") from `s` at `i`; false when it
// is not of the accepted form.
bool read_coordinate(const std::string& s, size_t& i, char positive, char negative, double limit, double& value) {
    auto blanks = [&] {
        while (i < s.size() && s[i] == ' ') ++i;
    };
    auto number = [&](double& v, bool& fraction) {
        size_t b = i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
        size_t digits = i - b;
        fraction = false;
        if (i < s.size() && s[i] == '.') {
            ++i;
            size_t f = i;
            while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
            fraction = i > f;
            digits += i - f;
        }
        if (digits == 0 || digits > 12) return false;
        v = std::strtod(s.substr(b, i - b).c_str(), nullptr);
        return true;
    };
    auto degree_sign = [&] {
        if (s.compare(i, 2, "\xc2\xb0") == 0) i += 2;
        else if (i < s.size() && static_cast<unsigned char>(s[i]) == 0xb0) i += 1;
    };
    blanks();
    if (i >= s.size() || (s[i] != positive && s[i] != negative)) return false;
    double sign = s[i] == negative ? -1 : 1;
    ++i;
    blanks();
    double degrees = 0, minutes = 0, seconds = 0;
    bool fraction = false;
    if (!number(degrees, fraction)) return false;
    degree_sign();
    blanks();
    if (!fraction && i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
        if (!number(minutes, fraction) || i >= s.size() || s[i] != '\'') return false;
        ++i;
        blanks();
        if (!fraction && i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
            if (!number(seconds, fraction) || !(seconds < 60)) return false;
            if (i < s.size() && s[i] == '"') ++i;
        }
        if (!(minutes < 60)) return false;
    }
    blanks();
    value = sign * (degrees + minutes / 60 + seconds / 3600);
    return std::fabs(value) <= limit;
}

struct Position {
    double lat_deg, lon_deg;
    std::optional<double> alt_ft;
};

Position read_position(const XmlFile& xml, const pugi::xml_node& node) {
    std::string s = node.child_value();
    size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
    s = b == std::string::npos ? "" : s.substr(b, e - b + 1);
    Position p{};
    size_t i = 0;
    bool ok = read_coordinate(s, i, 'N', 'S', 90, p.lat_deg) && i < s.size() && s[i] == ',';
    if (ok) {
        ++i;
        ok = read_coordinate(s, i, 'E', 'W', 180, p.lon_deg);
    }
    if (ok && i < s.size()) {
        ok = s[i] == ',';
        if (ok) {
            // Plan-G writes the altitude in the number format Windows is set
            // to, so a decimal comma ("+000078,00") is met in real files.
            std::string alt = s.substr(i + 1);
            size_t comma = alt.find(',');
            if (comma != std::string::npos && comma > 0 && comma + 1 < alt.size() &&
                std::isdigit(static_cast<unsigned char>(alt[comma - 1])) &&
                alt.find_first_not_of("0123456789", comma + 1) == std::string::npos)
                alt[comma] = '.';
            p.alt_ft = parse_number(alt, "altitude", xml.where(node));
        }
    }
    if (!ok)
        fail(xml.where(node), "position \"" + s.substr(0, 80) +
                                  "\" not understood (expected as N47° 26' 56.60\",W122° 18' 33.40\",+000433.00)");
    return p;
}

const char* designator_letter(const std::string& designator) {
    if (designator == "LEFT") return "L";
    if (designator == "RIGHT") return "R";
    if (designator == "CENTER") return "C";
    return "";
}

// "16" and "LEFT" of an element holding RunwayNumberFP/RunwayDesignatorFP.
std::string runway_of(const XmlFile& xml, const pugi::xml_node& node) {
    std::string number = xml.optional_text(node, "RunwayNumberFP");
    if (number.empty()) return "";
    if (number.size() == 1) number = "0" + number;
    return number + designator_letter(xml.optional_text(node, "RunwayDesignatorFP"));
}

// The runway number and designator a runway ident "16L" is written as.
std::pair<std::string, const char*> runway_parts(const std::string& runway) {
    size_t digits = 0;
    while (digits < runway.size() && std::isdigit(static_cast<unsigned char>(runway[digits]))) ++digits;
    std::string number = runway.substr(0, digits);
    while (number.size() > 1 && number[0] == '0') number.erase(0, 1);
    std::string letter = runway.substr(digits);
    const char* designator = letter == "L" ? "LEFT" : letter == "R" ? "RIGHT" : letter == "C" ? "CENTER" : "NONE";
    return {number, designator};
}

// "N47° 26' 56.6000\"": degrees, minutes and seconds to four decimals,
// rounded once so that 59.99995 seconds carry into the minutes.
std::string dms(double value, char positive, char negative) {
    long long tenthousandths = std::llround(std::fabs(value) * 3600 * 10000);
    long long degrees = tenthousandths / (3600LL * 10000), rest = tenthousandths % (3600LL * 10000);
    long long minutes = rest / (60 * 10000), seconds = rest % (60 * 10000);
    char s[64];
    snprintf(s, sizeof s, "%c%lld\xc2\xb0 %lld' %lld.%04lld\"", value < 0 && tenthousandths ? negative : positive,
             degrees, minutes, seconds / 10000, seconds % 10000);
    return s;
}

std::string world_position(const Entry& e) {
    char alt[32];
    snprintf(alt, sizeof alt, "%+010.2f", static_cast<double>(e.alt_ft));
    return dms(e.lat_deg, 'N', 'S') + "," + dms(e.lon_deg, 'E', 'W') + "," + alt;
}

} // namespace

FileRoute read_pln(std::string_view text, const std::string& file_name) {
    XmlFile xml(text, file_name, "SimBase.Document");
    pugi::xml_node plan = xml.root().child("FlightPlan.FlightPlan");
    if (!plan) fail(xml.where(xml.root()), "missing <FlightPlan.FlightPlan>");

    FileRoute route;
    auto airport = [&](const char* id, const char* lla) {
        FilePoint p;
        p.kind = PointKind::Airport;
        p.where = xml.where(plan.child(id) ? plan.child(id) : plan);
        p.ident = xml.child_text(plan, id);
        if (pugi::xml_node n = plan.child(lla); n && !xml.optional_text(plan, lla).empty()) {
            Position pos = read_position(xml, n);
            p.lat_deg = pos.lat_deg;
            p.lon_deg = pos.lon_deg;
        }
        return p;
    };
    FilePoint first = airport("DepartureID", "DepartureLLA");
    FilePoint last = airport("DestinationID", "DestinationLLA");
    std::string position = xml.optional_text(plan, "DeparturePosition");
    if (looks_like_runway(position)) route.departure_runway = position;

    std::string sid, star, sid_runway, star_runway, arrival_runway;
    if (pugi::xml_node d = plan.child("DepartureDetails")) {
        sid = xml.optional_text(d, "DepartureFP");
        sid_runway = runway_of(xml, d);
    }
    if (pugi::xml_node a = plan.child("ArrivalDetails")) {
        star = xml.optional_text(a, "ArrivalFP");
        star_runway = runway_of(xml, a);
    }
    if (pugi::xml_node a = plan.child("ApproachDetails")) arrival_runway = runway_of(xml, a);

    for (pugi::xml_node w : plan.children("ATCWaypoint")) {
        FilePoint p;
        p.where = xml.where(w);
        p.kind = kind_of_word(KINDS, xml.optional_text(w, "ATCWaypointType"));
        p.ident = w.attribute("id").value();
        if (p.ident.empty()) p.ident = xml.optional_text(w.child("ICAO"), "ICAOIdent");
        if (p.ident.empty() && p.kind != PointKind::LatLon) fail(p.where, "missing id and <ICAOIdent>");
        if (pugi::xml_node pos = w.child("WorldPosition"); pos && !xml.optional_text(w, "WorldPosition").empty()) {
            Position at = read_position(xml, pos);
            p.lat_deg = at.lat_deg;
            p.lon_deg = at.lon_deg;
            if (at.alt_ft) p.alt_ft = *at.alt_ft;
        }
        std::string departure = xml.optional_text(w, "DepartureFP");
        std::string arrival = xml.optional_text(w, "ArrivalFP");
        if (!departure.empty()) {
            if (sid.empty()) sid = departure;
            if (sid_runway.empty()) sid_runway = runway_of(xml, w);
            p.ident = SID_PREFIX + p.ident;
        } else if (!arrival.empty()) {
            if (star.empty()) star = arrival;
            if (star_runway.empty()) star_runway = runway_of(xml, w);
            p.ident = STAR_PREFIX + p.ident;
        } else if (p.kind == PointKind::Airport && p.ident == last.ident) {
            if (std::string r = runway_of(xml, w); !r.empty()) arrival_runway = r;
        }
        route.points.push_back(std::move(p));
    }
    // The airports at the two ends, added when the waypoints leave them
    // out; an airport waypoint without a WorldPosition takes its LLA.
    auto end_airport = [](FilePoint& p, const FilePoint& airport) {
        p.kind = PointKind::Airport;
        if (!p.lat_deg) {
            p.lat_deg = airport.lat_deg;
            p.lon_deg = airport.lon_deg;
        }
    };
    if (route.points.empty() || route.points.front().ident != first.ident)
        route.points.insert(route.points.begin(), first);
    else
        end_airport(route.points.front(), first);
    if (route.points.size() < 2 || route.points.back().ident != last.ident)
        route.points.push_back(last);
    else
        end_airport(route.points.back(), last);

    if (route.departure_runway.empty()) route.departure_runway = sid_runway;
    route.destination_runway = !arrival_runway.empty() ? arrival_runway : star_runway;
    if (!sid.empty()) route.sid = procedure_label(sid, sid_runway);
    if (!star.empty()) route.star = procedure_label(star, star_runway);
    return route;
}

std::string write_pln(const OutRoute& route) {
    const Plan& plan = *route.plan;
    const OutPoint& first = route.points.front();
    const OutPoint& last = route.points.back();
    pugi::xml_document doc;
    pugi::xml_node root = start_document(doc, "SimBase.Document");
    root.append_attribute("Type") = "AceXML";
    root.append_attribute("version") = "1,0";
    root.append_child("Descr").text() = "AceXML Document";
    pugi::xml_node fp = root.append_child("FlightPlan.FlightPlan");
    std::string title = first.ident + " to " + last.ident;
    fp.append_child("Title").text() = title.c_str();
    fp.append_child("FPType").text() = "IFR";
    int cruise_ft = cruise_altitude_ft(route);
    fp.append_child("RouteType").text() = cruise_ft >= 18000 ? "HighAlt" : "LowAlt";
    fp.append_child("CruisingAlt").text() = cruise_ft;
    fp.append_child("DepartureID").text() = first.ident.c_str();
    fp.append_child("DepartureLLA").text() = world_position(*first.entry).c_str();
    fp.append_child("DestinationID").text() = last.ident.c_str();
    fp.append_child("DestinationLLA").text() = world_position(*last.entry).c_str();
    fp.append_child("Descr").text() = (first.ident + ", " + last.ident).c_str();
    if (!plan.departure_runway.empty()) fp.append_child("DeparturePosition").text() = plan.departure_runway.c_str();
    fp.append_child("DepartureName").text() = first.ident.c_str();
    fp.append_child("DestinationName").text() = last.ident.c_str();

    auto runway = [](pugi::xml_node n, const std::string& ident) {
        if (ident.empty()) return;
        auto [number, designator] = runway_parts(ident);
        n.append_child("RunwayNumberFP").text() = number.c_str();
        n.append_child("RunwayDesignatorFP").text() = designator;
    };
    LabelParts sid = split_label(plan.sid), star = split_label(plan.star);
    std::string sid_name = sid.transition.empty() ? sid.procedure : sid.procedure + "." + sid.transition;
    std::string star_name = star.transition.empty() ? star.procedure : star.procedure + "." + star.transition;
    if (!plan.sid.empty()) {
        pugi::xml_node d = fp.append_child("DepartureDetails");
        d.append_child("DepartureFP").text() = sid_name.c_str();
        runway(d, plan.departure_runway);
    }
    if (!plan.star.empty()) {
        pugi::xml_node a = fp.append_child("ArrivalDetails");
        a.append_child("ArrivalFP").text() = star_name.c_str();
        runway(a, plan.destination_runway);
    }

    for (size_t i = 0; i < route.points.size(); ++i) {
        const OutPoint& p = route.points[i];
        pugi::xml_node w = fp.append_child("ATCWaypoint");
        w.append_attribute("id") = p.ident.c_str();
        w.append_child("ATCWaypointType").text() = word_of_kind(KINDS, p.kind);
        w.append_child("WorldPosition").text() = world_position(*p.entry).c_str();
        if (p.role == PointRole::Sid && !plan.sid.empty()) {
            w.append_child("DepartureFP").text() = sid_name.c_str();
            runway(w, plan.departure_runway);
        } else if (p.role == PointRole::Star && !plan.star.empty()) {
            w.append_child("ArrivalFP").text() = star_name.c_str();
            runway(w, plan.destination_runway);
        } else if (i + 1 == route.points.size()) {
            runway(w, plan.destination_runway);
        }
        w.append_child("ICAO").append_child("ICAOIdent").text() = p.ident.c_str();
    }
    return document_text(doc);
}

} // namespace flightplan::detail
