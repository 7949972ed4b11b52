// Route files in every format: hand-written samples import into the expected
// plan, exports import back into the same plan, points without a position
// are placed as the gauge resolves duplicates, and bad files are refused with
// one line naming the file and the line or element.
#include "flightplan/flightplan.h"

#include "route_test_support.h"

#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace flightplan;

namespace {

const fs::path FIXTURES = FLIGHTPLAN_FIXTURES;

const Databases& db() {
    static const Databases d = Databases::load(FIXTURES);
    return d;
}

// Fixture positions are whole tenths of minutes: KSEA N47 27.0 W122 18.0 is
// 47.45 -122.3, and so on.
struct Expected {
    std::string ident;
    double lat, lon;
    int alt;
};

void expect_entries(const Plan& plan, const std::vector<Expected>& want, const std::string& what) {
    ASSERT_EQ(plan.entries.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(what + " entry " + std::to_string(i));
        EXPECT_EQ(plan.entries[i].ident, want[i].ident);
        EXPECT_NEAR(plan.entries[i].lat_deg, want[i].lat, 1e-9);
        EXPECT_NEAR(plan.entries[i].lon_deg, want[i].lon, 1e-9);
        EXPECT_EQ(plan.entries[i].alt_ft, want[i].alt);
    }
}

bool same_plan(const Plan& a, const Plan& b) {
    if (a.entries.size() != b.entries.size()) return false;
    for (size_t i = 0; i < a.entries.size(); ++i) {
        const Entry &x = a.entries[i], &y = b.entries[i];
        if (x.ident != y.ident || x.lat_deg != y.lat_deg || x.lon_deg != y.lon_deg || x.alt_ft != y.alt_ft)
            return false;
    }
    return true;
}

} // namespace

TEST(FlightPlanFormats, HandWrittenSamplesImportIntoTheExpectedPlan) {
    const Expected KSEA{"KSEA", 47.45, -122.3, 0}, KPDX{"KPDX", 45.6, -122.6, 0};
    const Expected BF{"BF", 47.6, -122.4, 5000}, OLM{"OLM", 46.97, -122.9, 10000};
    const Expected KRIEG{"KRIEG", 46.3, -122.7, 8000};
    struct Case {
        const char* file;
        std::vector<Expected> entries;
        const char* departure_runway;
        const char* destination_runway;
    };
    const Case cases[] = {
        // The airports' altitudes are dropped; X-Plane's own name of a
        // latitude/longitude point is kept.
        {"ksea_kpdx.fms", {KSEA, BF, OLM, {"+46.500_-122.800", 46.5, -122.8, 9000}, KRIEG, KPDX}, "16L", "28L"},
        {"ksea_kpdx_v3.fms", {KSEA, BF, OLM, KRIEG, KPDX}, "", ""},
        // A USER point without a name is named as the gauge names a typed position.
        {"ksea_kpdx.lnmpln", {KSEA, BF, OLM, {"N46W122", 46.5, -122.8, 9000}, KRIEG, KPDX}, "16L", ""},
        // Metres to feet: 2743.2 m is 9000 ft.
        {"ksea_kpdx.gpx", {KSEA, BF, OLM, {"N46W122", 46.5, -122.8, 9000}, KRIEG, KPDX}, "", ""},
        // The airports and the points without a position come from the
        // databases: DUPE is the record nearest the point before it each
        // time, never the record of a later run the gauge cannot see.
        {"ksea_kpdx.fgfp",
         {KSEA, OLM, {"DUPE", 47.0, -122.5, 9000}, KRIEG, {"DUPE", 46.0, -122.5, 6000}, KPDX}, "16L", "28L"},
        // Every spelling of a position read alike; the User point's name
        // with a blank stored as its letters and digits; KRIEG named only by
        // its ICAOIdent; the arrival runway from the destination airport.
        {"ksea_kpdx.pln", {KSEA, BF, OLM, {"USERWP", 46.5, -122.8, 9000}, KRIEG, KPDX}, "16L", "28L"},
        // No altitudes in a Garmin file; OLM is the VOR of the table, not its
        // NDB; DUPE, not in the table, the record nearest KRIEG.
        {"ksea_kpdx.fpl",
         {KSEA, {"OLM", 46.97, -122.9, 0}, {"KRIEG", 46.3, -122.7, 0}, {"DUPE", 46.0, -122.5, 0}, KPDX}, "", ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> notes;
        Plan plan = read_plan_file(FIXTURES / c.file, db(), &notes);
        expect_entries(plan, c.entries, c.file);
        EXPECT_EQ(notes.size(), std::string(c.file) == "ksea_kpdx.pln" ? 1u : 0u) << c.file;
        EXPECT_EQ(plan.departure_runway, c.departure_runway) << c.file;
        EXPECT_EQ(plan.destination_runway, c.destination_runway) << c.file;
        EXPECT_EQ(plan.name(), "KSEA*KPDX");
    }
    // As an MSFS export writes a plan of the two airports alone: the
    // departure's waypoint without a WorldPosition, the destination's left
    // out; both at their LLA.
    const std::string pln =
        "<SimBase.Document><FlightPlan.FlightPlan><DepartureID>KSEA</DepartureID>"
        "<DepartureLLA>N47 27' 0\",W122 18' 0\",+002000.00</DepartureLLA><DestinationID>KPDX</DestinationID>"
        "<DestinationLLA>N45 36' 0\",W122 36' 0\",+000012.00</DestinationLLA>"
        "<ATCWaypoint id=\"KSEA\"><ATCWaypointType>Airport</ATCWaypointType></ATCWaypoint>"
        "</FlightPlan.FlightPlan></SimBase.Document>";
    expect_entries(read_plan(pln, "msfs.pln", Format::Pln, Databases{}), {KSEA, KPDX}, "msfs.pln");
}

TEST(FlightPlanFormats, WindowsLineEndsAndContentDetectionReadTheSame) {
    std::string lf = read_file(FIXTURES / "ksea_kpdx.fms");
    std::string crlf;
    for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    Plan a = read_plan(lf, "a.fms", Format::Fms, db());
    Plan b = read_plan(crlf, "b", detect_format("b", crlf), db());
    EXPECT_TRUE(same_plan(a, b));
    EXPECT_EQ(b.destination_runway, "28L");

    struct Case { const char* file; Format format; };
    for (auto [file, format] : {Case{"ksea_kpdx.lnmpln", Format::Lnmpln}, Case{"ksea_kpdx.gpx", Format::Gpx},
                                Case{"ksea_kpdx.fgfp", Format::Fgfp}, Case{"ksea_kpdx_v3.fms", Format::Fms},
                                Case{"ksea_kpdx.pln", Format::Pln}, Case{"ksea_kpdx.fpl", Format::Fpl}}) {
        EXPECT_EQ(detect_format("route.xml", read_file(FIXTURES / file)), format) << file;
        EXPECT_EQ(detect_format("noext", read_file(FIXTURES / file)), format) << file;
    }
    // Extensions in any case, as the simulators save them (".PLN").
    EXPECT_EQ(detect_format("ROUTE.PLN", ""), Format::Pln);
    EXPECT_EQ(detect_format("route.Fpl", ""), Format::Fpl);
}

TEST(FlightPlanFormats, TheTableNamesEveryFormatOnce) {
    // Every place that lists formats walks this table; its rows must be
    // told apart by name, extension and content.
    std::set<std::string> names, extensions, roots;
    for (const FormatInfo& f : formats()) {
        EXPECT_TRUE(names.insert(f.name).second) << f.name;
        EXPECT_EQ(format_by_name(f.name), f.format);
        EXPECT_STREQ(format_info(f.format).name, f.name);
        std::istringstream words(f.extensions);
        for (std::string e; words >> e;)
            if (e != ".xml") EXPECT_TRUE(extensions.insert(e).second) << e;
        EXPECT_NE(f.xml_root == nullptr, f.first_words == nullptr) << f.name;
        if (f.xml_root) EXPECT_TRUE(roots.insert(f.xml_root).second) << f.xml_root;
    }
    EXPECT_EQ(names.size(), 6u);
    EXPECT_EQ(format_by_name("xml"), Format::Fgfp);
    EXPECT_EQ(format_by_name("kml"), std::nullopt);
}

TEST(FlightPlanFormats, APlacedPointTheGaugeCannotNameIsRenamedWithANote) {
    // GPX routes from a tablet and an online planner: the file gives each
    // point's place, so a name the gauge cannot store is made storable.
    const std::string head = "<gpx version=\"1.1\"><rte><rtept lat=\"47.45\" lon=\"-122.3\"><name>KSEA</name></rtept>\n";
    const std::string tail = "<rtept lat=\"45.6\" lon=\"-122.6\"><name>KPDX</name></rtept></rte></gpx>";
    struct Case {
        const char* name;      // as the file writes it
        const char* stored;
        const char* why;
    };
    const Case cases[] = {
        {"User WP", "USERWP", "white space"},
        {"B_N 48", "BN48", "white space"},
        {"lake view", "LAKEVIEW", "white space"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "longer than 26"},
        {"Z\xc3\xbcrich", "ZRICH", "character the CDU cannot show"},
        // Found by fuzzing: written bare, it would read back as the STAR's M.
        {"SR|SR|M", "SRSRM", "a procedure's prefix twice"},
        // Nothing storable left: the name the gauge gives a typed position.
        {"\xc3\x84 \xc3\x96", "N46W122", "white space"},
    };
    for (const Case& c : cases) {
        std::string text = head + "<rtept lat=\"46.5\" lon=\"-122.8\"><name>" + c.name + "</name></rtept>\n" + tail;
        std::vector<std::string> notes;
        Plan plan = read_plan(text, "r.gpx", Format::Gpx, db(), &notes);
        ASSERT_EQ(plan.entries.size(), 3u) << c.name;
        EXPECT_EQ(plan.entries[1].ident, c.stored);
        ASSERT_EQ(notes.size(), 1u) << c.name;
        EXPECT_EQ(notes[0].rfind("r.gpx:2: <rtept>: \"" + std::string(c.name) + "\" stored as " + c.stored, 0), 0u)
            << notes[0];
        EXPECT_NE(notes[0].find(c.why), std::string::npos) << notes[0];
    }
    // An airport's new name is cut to 12, so that DEPT*DEST fits the gauge.
    std::string text = "<gpx version=\"1.1\"><rte><rtept lat=\"47.45\" lon=\"-122.3\"><name>Seattle Tacoma Intl "
                       "Airport</name></rtept>\n" + tail;
    std::vector<std::string> notes;
    Plan plan = read_plan(text, "r.gpx", Format::Gpx, db(), &notes);
    EXPECT_EQ(plan.name(), "SEATTLETACOM*KPDX");
    EXPECT_EQ(notes.size(), 1u);
    // A point known only by its name keeps today's rule: refused.
    const std::string fg = "<PropertyList><departure><airport>KSEA</airport></departure><destination><airport>KPDX"
                           "</airport></destination><route><wp><ident>Lake View</ident></wp></route></PropertyList>";
    EXPECT_THROW(read_plan(fg, "r.fgfp", Format::Fgfp, db()), FlightPlanError);
}

TEST(FlightPlanFormats, ExportThenImportGivesThePlanBackInEveryFormat) {
    // Altitudes that metres cannot hold exactly, a point of no database
    // record, a waypoint, a VOR and an NDB.
    Plan plan;
    plan.entries = {{"KSEA", 47.45, -122.3, 0},      {"BF", 47.6, -122.4, 1234},
                    {"OLM", 46.97, -122.9, 10001},   {"N46W122", 46.512345, -122.812345, 9999},
                    {"KRIEG", 46.3, -122.7, 7},      {"KPDX", 45.6, -122.6, 0}};
    plan.departure_runway = "16L";
    plan.destination_runway = "28L";
    plan.sid = "SEAW1.16L";
    plan.star = "PDXN1.OLM.28L";
    // What each format holds: runways, SID and STAR labels, altitudes.
    struct Holds {
        Format format;
        bool departure_runway, destination_runway, labels, altitudes;
    };
    const Holds holds[] = {
        {Format::Fms, true, true, true, true},     {Format::Lnmpln, true, true, true, true},
        {Format::Gpx, false, false, false, true},  {Format::Fgfp, true, true, true, true},
        {Format::Pln, true, true, true, true},     {Format::Fpl, false, false, false, false},
    };
    ASSERT_EQ(std::size(holds), formats().size());
    for (const Holds& h : holds) {
        std::string name = "out." + std::string(format_name(h.format));
        std::string text = write_plan(plan, h.format, db());
        Plan back = read_plan(text, name, detect_format(name, text), db());
        SCOPED_TRACE(name + "\n" + text);
        Plan want = plan;
        if (!h.altitudes)
            for (Entry& e : want.entries) e.alt_ft = 0;
        EXPECT_TRUE(same_plan(want, back));
        EXPECT_EQ(back.departure_runway, h.departure_runway ? "16L" : "");
        EXPECT_EQ(back.destination_runway, h.destination_runway ? "28L" : "");
        EXPECT_EQ(back.sid, h.labels ? plan.sid : "");
        EXPECT_EQ(back.star, h.labels ? plan.star : "");
    }
    // Each point is written as the kind its database record has.
    std::string fms = write_plan(plan, Format::Fms, db());
    for (const char* line : {"1 KSEA ADEP 0.000000 47.450000 -122.300000", "2 BF DRCT", "3 OLM DRCT",
                             "28 N46W122 DRCT", "11 KRIEG DRCT", "1 KPDX ADES", "\nSID SEAW1\n",
                             "\nSTAR PDXN1\nSTARTRANS OLM\n"})
        EXPECT_NE(fms.find(line), std::string::npos) << line << "\n" << fms;
}

TEST(FlightPlanFormats, ProcedureWaypointsKeepTheirMarkOnlyInAPln) {
    // A SID's and a STAR's waypoints as the gauge stores them: the .pln
    // marks them as the procedure's and brings the prefixes back; the other
    // formats write the bare identifier, which another tool knows.
    Plan plan;
    plan.entries = {{"KSEA", 47.45, -122.3, 0}, {"SD|BF", 47.6, -122.4, 10000}, {"OLM", 46.97, -122.9, 9000},
                    {"SR|KRIEG", 46.3, -122.7, 10000}, {"KPDX", 45.6, -122.6, 0}};
    plan.sid = "SEAW1";
    plan.star = "PDXN1";
    for (const FormatInfo& f : formats()) {
        std::string text = write_plan(plan, f.format, db());
        EXPECT_EQ(text.find("SD|"), std::string::npos) << f.name;
        Plan back = read_plan(text, "out", f.format, db());
        ASSERT_EQ(back.entries.size(), 5u) << f.name;
        bool marked = f.format == Format::Pln;
        EXPECT_EQ(back.entries[1].ident, marked ? "SD|BF" : "BF") << f.name;
        EXPECT_EQ(back.entries[3].ident, marked ? "SR|KRIEG" : "KRIEG") << f.name;
        EXPECT_EQ(back.entries[2].ident, "OLM") << f.name;
    }
    // An airport at an end is never the procedure's (found by fuzzing: a
    // marked destination read back as one more point).
    Plan marked_end = plan;
    marked_end.entries.back().ident = "SD|KPDX";
    Plan back = read_plan(write_plan(marked_end, Format::Pln, db()), "out.pln", Format::Pln, db());
    ASSERT_EQ(back.entries.size(), 5u);
    EXPECT_EQ(back.entries.back().ident, "KPDX");
    // A name that is prefixed once more than a procedure's cannot be written
    // so that it reads back (found by fuzzing).
    Plan marked_twice = plan;
    marked_twice.entries.back().ident = "SD|SD|X";
    EXPECT_THROW(write_plan(marked_twice, Format::Fms, db()), FlightPlanError);
    // Garmin's waypoint table holds one place per name and kind.
    Plan twice = plan;
    twice.entries[2] = {"N46W122", 46.5, -122.8, 0};
    twice.entries.insert(twice.entries.begin() + 3, Entry{"N46W122", 46.9, -122.1, 0});
    EXPECT_THROW(write_plan(twice, Format::Fpl, db()), FlightPlanError);
}

TEST(FlightPlanFormats, BadFilesAreRefusedWithOneLineNamingFileAndPlace) {
    const std::string fms_head = "I\n1100 Version\nCYCLE 1310\nNUMENR 2\n";
    const std::string kpdx = "1 KPDX ADES 0 45.6 -122.6\n";
    std::string many = "I\n1100 Version\nNUMENR 55\n";
    for (int i = 0; i < 55; ++i) many += "11 P" + std::to_string(i) + " DRCT 0 46.0 -122.0\n";
    const std::string gpx_head = "<gpx version=\"1.1\"><rte>";
    const std::string gpx_end = "<rtept lat=\"45.6\" lon=\"-122.6\"><name>KPDX</name></rtept></rte></gpx>";
    const std::string fg_head =
        "<PropertyList><version>2</version><departure><airport>KSEA</airport></departure>"
        "<destination><airport>KPDX</airport></destination><route>";
    const std::string pln_head = "<SimBase.Document><FlightPlan.FlightPlan><DepartureID>KSEA</DepartureID>"
                                 "<DestinationID>KPDX</DestinationID>";
    const std::string pln_end = "</FlightPlan.FlightPlan></SimBase.Document>";
    struct Case {
        const char* file;
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"r.fms", "I\n1200 Version\n", "r.fms:2: unknown version 1200 (known: 1100, 3)"},
        {"r.fms", "X\n1100 Version\n", "r.fms:1: not an X-Plane flight plan"},
        {"r.fms", fms_head + "1 KSEA ADEP 0 47.45 -122.3\n", "r.fms: NUMENR says 2 entries, the file has 1"},
        {"r.fms", fms_head + "1 KSEA ADEP 0 north -122.3\n" + kpdx, "r.fms:5: latitude \"north\" is not a number"},
        {"r.fms", fms_head + "1 KSEA ADEP 0 -122.3\n" + kpdx, "r.fms:5: entry needs 6 fields"},
        {"r.fms", fms_head + "1 KSEA ADEP 0 95 -122.3\n" + kpdx, "r.fms:5: latitude 95.000000 out of range"},
        {"r.fms", fms_head + "1 KSEA ADEP 0 47.45 181\n" + kpdx, "r.fms:5: longitude 181.000000 out of range"},
        {"r.fms", fms_head + "7 KSEA ADEP 0 47.45 -122.3\n" + kpdx, "r.fms:5: unknown waypoint type 7"},
        {"r.fms", fms_head + "1 KSEAKSEAKSEAKSEAKSEAKS ADEP 0 47.45 -122.3\n" + kpdx,
         "r.fms: plan name KSEAKSEAKSEAKSEAKSEAKS*KPDX longer than 26 characters"},
        {"r.fms", "I\n1100 Version\nNUMENR two\n", "r.fms:3: NUMENR \"two\" is not a number"},
        // Found by fuzzing: a count far past a long was converted before its range was checked.
        {"r.fms", "I\n1100 Version\nNUMENR 1e300\n", "r.fms:3: NUMENR 1e300 is not a count of 1 to 9999"},
        {"r.fms", "I\n1100 Version\nNUMENR 2.5\n", "r.fms:3: NUMENR 2.5 is not a count of 1 to 9999"},
        {"r.fms", many, "r.fms: 55 points, the gauge takes at most 54"},
        {"r.lnmpln", "<LittleNavmap><Flightplan>\n<Waypoints>", "r.lnmpln:2: malformed XML"},
        {"r.lnmpln", "<LittleNavmap><Flightplan><Header><FileVersion>2.0</FileVersion></Header></Flightplan></LittleNavmap>",
         "r.lnmpln:1: <FileVersion>: unknown file version 2.0"},
        {"r.lnmpln",
         "<LittleNavmap><Flightplan><Waypoints>\n<Waypoint><Ident>KSEA</Ident><Pos Lat=\"x\" Lon=\"1\"/></Waypoint>"
         "</Waypoints></Flightplan></LittleNavmap>",
         "r.lnmpln:2: <Pos>: Lat \"x\" is not a number"},
        {"r.gpx", "<gpx version=\"1.0\"><rte/></gpx>", "r.gpx:1: <gpx>: unknown version 1.0"},
        {"r.gpx", gpx_head + "<rtept lon=\"1\"><name>KSEA</name></rtept>" + gpx_end, "<rtept>: missing attribute lat"},
        {"r.gpx", gpx_head + "<rtept lat=\"47\" lon=\"-122\"><ele>high</ele><name>A</name></rtept>" + gpx_end,
         "<ele>: ele \"high\" is not a number"},
        {"r.gpx", "<gpx version=\"1.1\"/>", "r.gpx:1: <gpx>: no route"},
        {"r.fgfp", fg_head + "<wp><ident>NOWHERE</ident></wp></route></PropertyList>",
         "r.fgfp:1: <wp>: NOWHERE has no position in the file and is not in the databases"},
        {"r.fgfp", fg_head + "<wp><ident>X</ident><lat>46</lat></wp></route></PropertyList>", "<wp>: missing <lon>"},
        {"r.fgfp", "<PropertyList><version>3</version></PropertyList>", "r.fgfp:1: <version>: unknown version 3"},
        {"r.fgfp", "<PropertyList><version>2\n3</version></PropertyList>", "r.fgfp:1: <version>: unknown version 2 3"},
        {"r.fgfp", "<PropertyList><route/></PropertyList>", "r.fgfp:1: <PropertyList>: missing <departure>"},
        {"r.pln", "<SimBase.Document/>", "r.pln:1: <SimBase.Document>: missing <FlightPlan.FlightPlan>"},
        {"r.pln", pln_head + "<ATCWaypoint id=\"X\"><WorldPosition>N47 27,W122 18</WorldPosition></ATCWaypoint>" + pln_end,
         "r.pln:1: <WorldPosition>: position \"N47 27,W122 18\" not understood"},
        {"r.pln", pln_head + "<ATCWaypoint id=\"X\"><WorldPosition>N47° 61' 0\",W122° 18'</WorldPosition></ATCWaypoint>" +
                      pln_end,
         "<WorldPosition>: position"},
        {"r.pln", pln_head + "<ATCWaypoint id=\"X\"><WorldPosition>S95° 0',W122° 18'</WorldPosition></ATCWaypoint>" +
                      pln_end,
         "<WorldPosition>: position"},
        {"r.pln", pln_head + "<ATCWaypoint id=\"X\"><WorldPosition>N47° 27',W122° 18',high</WorldPosition></ATCWaypoint>" +
                      pln_end,
         "<WorldPosition>: altitude \"high\" is not a number"},
        {"r.pln", "<SimBase.Document><FlightPlan.FlightPlan><DestinationID>KPDX</DestinationID></FlightPlan.FlightPlan>"
                  "</SimBase.Document>",
         "<FlightPlan.FlightPlan>: missing <DepartureID>"},
        {"r.pln", pln_head + "<ATCWaypoint><ATCWaypointType>VOR</ATCWaypointType></ATCWaypoint>" + pln_end,
         "r.pln:1: <ATCWaypoint>: missing id and <ICAOIdent>"},
        {"r.fpl", "<flight-plan><waypoint-table/></flight-plan>", "r.fpl:1: <flight-plan>: no route"},
        {"r.fpl", "<flight-plan><route><route-point/></route></flight-plan>",
         "r.fpl:1: <route-point>: missing <waypoint-identifier>"},
        {"r.fpl", "<flight-plan><waypoint-table><waypoint><identifier>A</identifier><lat>x</lat><lon>1</lon></waypoint>"
                  "</waypoint-table><route/></flight-plan>",
         "r.fpl:1: <lat>: lat \"x\" is not a number"},
        {"r.txt", "hello", "r.txt: unknown flight plan format"},
        {"r.xml", "<kml/>", "r.xml: unknown flight plan format (XML root <kml>)"},
    };
    for (const Case& c : cases) {
        try {
            read_plan(c.text, c.file, detect_format(c.file, c.text), db());
            ADD_FAILURE() << c.file << " accepted:\n" << c.text;
        } catch (const FlightPlanError& e) {
            std::string msg = e.what();
            EXPECT_NE(msg.find(c.message), std::string::npos) << "got: " << msg << "\nwant: " << c.message;
            EXPECT_EQ(msg.find('\n'), std::string::npos) << msg;
            EXPECT_EQ(msg.rfind(c.file, 0), 0u) << msg;
        }
    }
}
