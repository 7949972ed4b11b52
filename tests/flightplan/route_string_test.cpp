// Route strings as pilots paste them: airways expanded into their fixes (the
// sequences below were listed by hand from FlightGear's awy.dat, data cycle
// 2013.10, which the sample databases in data/navdata carry), SIDs and STARs
// with the gauge's procedure databases, the words passed over, and every
// refusal naming its word.
#include "flightplan/flightplan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace flightplan;

namespace {

const Databases& sample() {
    static const Databases d = Databases::load(fs::path(CORVANE_SOURCE_DIR) / "data" / "navdata");
    return d;
}

const Databases& fixture() {
    static const Databases d = Databases::load(FLIGHTPLAN_FIXTURES);
    return d;
}

std::vector<std::string> idents(const Plan& p) {
    std::vector<std::string> v;
    for (const Entry& e : p.entries) v.push_back(e.ident);
    return v;
}

} // namespace

TEST(RouteString, AirwaysAreFlownFromEntryToExitInEitherDirection) {
    struct Case {
        const char* route;
        RouteEnds ends;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"KSEA SEA V23 BTG KPDX", {},
         {"KSEA", "SEA", "MCKEN", "ONALS", "MALAY", "COUGA", "ROARK", "BTG", "KPDX"}},
        {"KPDX BTG V23 SEA KSEA", {},
         {"KPDX", "BTG", "ROARK", "COUGA", "MALAY", "ONALS", "MCKEN", "SEA", "KSEA"}},
        // Part of an airway, entered and left between its ends.
        {"KSEA OLM V165 UBG KPDX", {},
         {"KSEA", "OLM", "CETRA", "WINLO", "ATASY", "LOATH", "PITER", "DAFFI", "SCAPO", "HOGUM", "NOONS", "UBG", "KPDX"}},
        {"KPDX UBG V165 WINLO KSEA", {},
         {"KPDX", "UBG", "NOONS", "HOGUM", "SCAPO", "DAFFI", "PITER", "LOATH", "ATASY", "WINLO", "KSEA"}},
        // A segment awy.dat gives to three airways at once ("J12-J70-J90").
        {"KSEA NORMY J70 ELMAA KPDX", {}, {"KSEA", "NORMY", "SEA", "ELMAA", "KPDX"}},
        // Lower case, DCT, speed and level groups (alone and after a point),
        // latitude/longitude points, and the ends given apart.
        {"sea/n0450f280 v23 malay dct 4630N12300W DCT 45N122W /M084F380", {"KSEA", "KPDX"},
         {"KSEA", "SEA", "MCKEN", "ONALS", "MALAY", "N46W123", "N45W122", "KPDX"}},
        // A string that still holds the airport given apart loses the word.
        {"KSEA SEA V23 MALAY KPDX", {"KSEA", "KPDX"}, {"KSEA", "SEA", "MCKEN", "ONALS", "MALAY", "KPDX"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route);
        Plan p = read_route_string(c.route, c.ends, sample());
        EXPECT_EQ(idents(p), c.want);
        EXPECT_EQ(p.sid, "");
        EXPECT_EQ(p.star, "");
    }
    // The fixes sit where the airway file puts them; a typed position where
    // its degrees and minutes say.
    Plan p = read_route_string("KSEA SEA V23 BTG 4630N12300W KPDX", {}, sample());
    EXPECT_DOUBLE_EQ(p.entries[2].lat_deg, 46.867694);
    EXPECT_DOUBLE_EQ(p.entries[2].lon_deg, -122.562617);
    EXPECT_DOUBLE_EQ(p.entries[8].lat_deg, 46.5);
    EXPECT_DOUBLE_EQ(p.entries[8].lon_deg, -123.0);
    for (const Entry& e : p.entries) EXPECT_EQ(e.alt_ft, 0);
}

TEST(RouteString, ProceduresAreLabelledAndTheGaugesWaypointsInserted) {
    // SEAS1 for 16L is SEA FOURT KRIEG BTG in siddata.fmc; PDXN1 (10R and
    // 28L alike) OLM KRIEG HELNS BTG in stardata.fmc.
    std::vector<std::string> notes;
    Plan p = read_route_string("KSEA SEAS1/16L BTG V23 MALAY PDXN1 KPDX", {}, sample(), &notes);
    EXPECT_EQ(idents(p), (std::vector<std::string>{"KSEA", "SD|SEA", "SD|FOURT", "SD|KRIEG", "SD|BTG", "ROARK",
                                                   "COUGA", "MALAY", "SR|OLM", "SR|KRIEG", "SR|HELNS", "SR|BTG",
                                                   "KPDX"}));
    EXPECT_EQ(p.sid, "SEAS1.16L");
    EXPECT_EQ(p.departure_runway, "16L");
    EXPECT_EQ(p.star, "PDXN1.10R");     // the first record: both have the same waypoints
    EXPECT_EQ(p.destination_runway, "");
    EXPECT_TRUE(notes.empty());
    // Records that differ by runway and none given: the first taken, said.
    p = read_route_string("KSEA SEAS1 BTG KPDX", {}, sample(), &notes);
    EXPECT_EQ(p.sid, "SEAS1.16L");
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("SEAS1 has 2 records; the first, for 16L, taken"), std::string::npos) << notes[0];
    // Procedures the databases do not hold: only their labels, in the
    // gauge's form, and the runway the word gives.
    p = read_route_string("KSEA SOBRA2L/18 SEA LGTNG2.PIE KPDX", {}, sample());
    EXPECT_EQ(idents(p), (std::vector<std::string>{"KSEA", "SEA", "KPDX"}));
    EXPECT_EQ(p.sid, "SOBRA2L.18");
    EXPECT_EQ(p.departure_runway, "18");
    EXPECT_EQ(p.star, "LGTNG2.PIE");
    // The ends with their runways, as planners write them; a SID's own
    // runway is the one flown.
    p = read_route_string("KSEA/34R SEA BTG KPDX/3", {}, sample());
    EXPECT_EQ(idents(p), (std::vector<std::string>{"KSEA", "SEA", "BTG", "KPDX"}));
    EXPECT_EQ(p.departure_runway, "34R");
    EXPECT_EQ(p.destination_runway, "03");
    p = read_route_string("SEAS1/16L BTG", {"KSEA/34R", "KPDX/10R"}, sample());
    EXPECT_EQ(p.departure_runway, "16L");
    EXPECT_EQ(p.destination_runway, "10R");
    // An approach at the destination: the plan holds none, its runway kept.
    notes.clear();
    p = read_route_string("KSEA SEA BTG KPDX/LMA.I10R", {}, sample(), &notes);
    EXPECT_EQ(idents(p), (std::vector<std::string>{"KSEA", "SEA", "BTG", "KPDX"}));
    EXPECT_EQ(p.destination_runway, "10R");
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], "route: word 4 (KPDX/LMA.I10R): the approach LMA.I10R is not kept (a plan holds none); "
                        "its runway 10R is the arrival runway");
}

TEST(RouteString, RefusalsNameTheWord) {
    std::string many = "KSEA";
    for (int i = 0; i < 27; ++i) many += " SEA BTG";
    many += " KPDX";
    struct Case {
        const Databases& db;
        const char* route;
        RouteEnds ends;
        const char* message;
    };
    const Case cases[] = {
        {sample(), "KSEA FOO KPDX", {}, "route: word 2 (FOO): unknown word"},
        {sample(), "KSEA OLM V23 BTG KPDX", {}, "route: word 3 (V23): the airway does not hold OLM, the point before it"},
        {sample(), "KSEA SEA V23 OLM KPDX", {}, "route: word 3 (V23): the airway does not hold OLM, the point after it"},
        {sample(), "KSEA SEA V23 KPDX", {}, "route: word 3 (V23): an airway needs its exit point after it"},
        {sample(), "KSEA SEA V23 DCT BTG KPDX", {}, "route: word 3 (V23): an airway needs its exit point after it"},
        {sample(), "SEA BTG KPDX", {}, "route: word 1 (SEA): SEA is not an airport of the databases"},
        {sample(), "SEA BTG", {"KSEA", "XXXX"}, "route: XXXX: XXXX is not an airport of the databases"},
        {sample(), "KSEA", {}, "route: no destination airport"},
        {sample(), "KSEA/16X SEA KPDX", {}, "route: word 1 (KSEA/16X): KSEA/16X is not an airport"},
        {sample(), "KSEA/I16L SEA KPDX", {}, "route: word 1 (KSEA/I16L): KSEA/I16L is not an airport"},
        {sample(), "", {}, "route: no departure airport"},
        {sample(), many.c_str(), {}, "route: 56 points, the gauge takes at most 54"},
        // J1 runs one way only, BF to OLM to KRIEG.
        {fixture(), "KSEA KRIEG J1 BF KPDX", {}, "route: word 3 (J1): BF comes before KRIEG on the one-way airway"},
    };
    for (const Case& c : cases) {
        try {
            read_route_string(c.route, c.ends, c.db);
            ADD_FAILURE() << c.route << " accepted";
        } catch (const FlightPlanError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << "got: " << e.what() << "\nwant: " << c.message;
        }
    }
    // The same airway flown its way, and a two-way one both ways.
    EXPECT_EQ(idents(read_route_string("KSEA BF J1 KRIEG KPDX", {}, fixture())),
              (std::vector<std::string>{"KSEA", "BF", "OLM", "KRIEG", "KPDX"}));
    EXPECT_EQ(idents(read_route_string("KSEA OLM V9 BF KPDX", {}, fixture())),
              (std::vector<std::string>{"KSEA", "OLM", "BF", "KPDX"}));
}
