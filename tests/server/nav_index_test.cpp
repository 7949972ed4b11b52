// The host's index of the databases: look-ups by identifier, area queries
// by kind (over the antimeridian too), the map's request words, and the
// rebuild when a database changes.
#include "panelhost/server/nav_index.h"

#include "tests/server/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <cmath>
#include <map>
#include <random>
#include <tuple>
#include <set>

namespace fs = std::filesystem;
using namespace panelhost::server;
using namespace server_test;

namespace {

// A folder of its own with the two databases written from text.
class DatabaseFolder {
public:
    DatabaseFolder(const std::string& airdata, const std::string& navdata)
        : path_(fs::temp_directory_path() / ("nav-index-test-" + std::to_string(::getpid()))) {
        fs::remove_all(path_);
        fs::create_directories(path_);
        write("airdata.fmc", airdata);
        write("navdata.fmc", navdata);
    }
    ~DatabaseFolder() { fs::remove_all(path_); }
    void write(const char* name, const std::string& text) const { std::ofstream(path_ / name) << text; }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Points on both sides of the antimeridian and at Greenwich, one of each kind.
const char* WORLD_AIRDATA =
    "NZAA Auckland S 37 00.487 E 174 47.508\n"
    "05R 11926 ASPH 110.30\n"
    "- - - -\n"
    "EGLL Heathrow N 51 28.650 W 000 27.683\n"
    "- - - -\n";
const char* WORLD_NAVDATA =
    "TAVEU VOR_TAVEUNI_VOR S 16 50.000 W 179 55.000\n"
    "NAUSO NDB_NAUSORI_NDB S 18 02.000 E 178 33.000\n"
    "AA DME_AUCKLAND_DME S 37 01.000 E 174 48.000\n"
    "IAA ILS-cat-I_NZAA_05R S 37 00.000 E 174 47.000\n"
    "DATEL FIX S 17 00.000 E 179 59.000\n"
    "GREEN FIX N 51 00.000 E 000 00.000\n"
    "BADLAT FIX N 95 00.000 E 010 00.000\n";

std::set<std::string> idents(const std::vector<const NavPoint*>& points) {
    std::set<std::string> s;
    for (const NavPoint* p : points) s.insert(p->ident);
    return s;
}

} // namespace

TEST(NavIndex, AirportsAreFoundOnlyByTheirHeaderLines) {
    struct Case {
        const char* file;
        const char* ident;
        bool found;
        double lat, lon;
    };
    const Case cases[] = {
        {"navdata/airdata.fmc", "KSEA", true, deg(47, 26.850), -deg(122, 18.775)},
        {"navdata/airdata.fmc", "KPDX", true, deg(45, 35.295), -deg(122, 35.693)},
        {"navdata/airdata.fmc", "YSSY", true, -deg(33, 56.770), deg(151, 10.630)},  // south and east
        {"navdata/airdata.fmc", "16L", false, 0, 0},       // a runway line, not an airport
        {"navdata/airdata.fmc", "KSFO", false, 0, 0},
        {"airdata_crlf.fmc", "KPDX", true, deg(45, 35.295), -deg(122, 35.693)},
        {"airdata_broken.fmc", "K1", false, 0, 0},          // header without a position
        {"airdata_broken.fmc", "KPDX", true, deg(45, 35.295), -deg(122, 35.693)},
        {"no_such_file.fmc", "KSEA", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.ident);
        NavIndex nav;
        nav.load(FIXTURES + "/" + c.file, "");
        auto fix = nav.airport(c.ident);
        ASSERT_EQ(fix.has_value(), c.found);
        if (!c.found) continue;
        EXPECT_EQ(fix->ident, c.ident);
        EXPECT_NEAR(fix->lat_deg, c.lat, COORD_TOLERANCE_DEG);
        EXPECT_NEAR(fix->lon_deg, c.lon, COORD_TOLERANCE_DEG);
    }
}

TEST(NavIndex, AWaypointOfSeveralRecordsIsTheOneNearest) {
    NavIndex nav;
    nav.load(FIXTURES + "/navdata/airdata.fmc", FIXTURES + "/navdata/navdata.fmc");
    struct Case {
        const char* ident;
        double near_lat, near_lon;
        double lat, lon;
    };
    const Case cases[] = {
        {"DUP", 47.4, -122.3, 47.0, -122.0},                    // near KSEA
        {"DUP", 45.6, -122.6, 45.5, -deg(122, 40)},             // near KPDX
        {"DUP", -9.0, 99.0, -10.0, 100.0},                      // the southern, eastern one
        {"OLM", 0.0, 0.0, deg(46, 58.291), -deg(122, 54.108)},  // the only one, however far
        {"KPDX", 47.0, -122.0, deg(45, 35.295), -deg(122, 35.693)},  // no waypoint: the airport
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ident);
        auto fix = nav.waypoint_near(c.ident, c.near_lat, c.near_lon);
        ASSERT_TRUE(fix);
        EXPECT_NEAR(fix->lat_deg, c.lat, COORD_TOLERANCE_DEG);
        EXPECT_NEAR(fix->lon_deg, c.lon, COORD_TOLERANCE_DEG);
    }
    EXPECT_FALSE(nav.waypoint_near("NONE", 47, -122));
}

TEST(NavIndex, AreaQueriesFindThePointsInsideOfTheKindsAsked) {
    DatabaseFolder folder(WORLD_AIRDATA, WORLD_NAVDATA);
    NavIndex nav;
    nav.load((folder.path() / "airdata.fmc").string(), (folder.path() / "navdata.fmc").string());
    EXPECT_EQ(nav.size(), 8u);   // the latitude off the globe is not read
    const unsigned fixes = 1u << static_cast<int>(NavKind::Fix);
    const unsigned aids = ALL_NAV_KINDS & ~fixes;
    struct Case {
        const char* what;
        GeoBox box;
        unsigned kinds;
        std::set<std::string> found;
    };
    const Case cases[] = {
        {"over the antimeridian", {-20, 170, -10, -170}, ALL_NAV_KINDS, {"TAVEU", "NAUSO", "DATEL"}},
        {"the same box, fixes only", {-20, 170, -10, -170}, fixes, {"DATEL"}},
        {"west of it only", {-20, -180, -10, -170}, ALL_NAV_KINDS, {"TAVEU"}},
        {"Auckland, navaids", {-38, 174, -36, 175}, aids, {"NZAA", "AA", "IAA"}},
        {"a box of zero size on a point", {-37.0, deg(174, 47), -37.0, deg(174, 47)}, ALL_NAV_KINDS, {"IAA"}},
        {"Greenwich", {50, -1, 52, 1}, ALL_NAV_KINDS, {"EGLL", "GREEN"}},
        {"empty sea", {0, -30, 10, -20}, ALL_NAV_KINDS, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool truncated = true;
        EXPECT_EQ(idents(nav.query(c.box, c.kinds, 100, &truncated)), c.found);
        EXPECT_FALSE(truncated);
    }
    // Kinds and names as the map shows them.
    auto auckland = nav.query({-38, 174, -36, 175}, ALL_NAV_KINDS, 100, nullptr);
    std::map<std::string, std::pair<std::string, std::string>> shown;
    for (const NavPoint* p : auckland) shown[p->ident] = {nav_kind_name(p->kind), p->name};
    EXPECT_EQ(shown["NZAA"], (std::pair<std::string, std::string>{"airport", "Auckland"}));
    EXPECT_EQ(shown["AA"], (std::pair<std::string, std::string>{"dme", "AUCKLAND DME"}));
    EXPECT_EQ(shown["IAA"], (std::pair<std::string, std::string>{"approach", "NZAA 05R"}));
}

// Every query agrees with a plain scan of the points, for points spread over
// the globe (its corners and edges too) and boxes of every size and place,
// including over the antimeridian; and again after the index is loaded anew
// with far fewer points, which must leave nothing of the first load behind.
TEST(NavIndex, QueriesAgreeWithAScanOfEveryPointAcrossReloads) {
    std::mt19937 rng(20261213);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    auto fix_line = [](const std::string& ident, double lat, double lon) {
        // Degrees and minutes to the thousandth, as the database writes them.
        auto thousandths = [](double v) { return std::llround(std::fabs(v) * 60000.0); };
        long long la = thousandths(lat), lo = thousandths(lon);
        char line[96];
        snprintf(line, sizeof line, "%s FIX %c %02lld %06.3f %c %03lld %06.3f\n", ident.c_str(), lat < 0 ? 'S' : 'N',
                 la / 60000, (la % 60000) / 1000.0, lon < 0 ? 'W' : 'E', lo / 60000, (lo % 60000) / 1000.0);
        return std::string(line);
    };
    NavIndex nav;
    for (int points : {2000, 3}) {
        SCOPED_TRACE(std::to_string(points) + " points");
        std::vector<std::tuple<std::string, double, double>> placed = {
            {"CNRA", -90, -180}, {"CNRB", 90, 180}, {"CNRC", -90, 180}, {"CNRD", 90, -180}, {"ZERO", 0, 0}};
        placed.resize(std::min<size_t>(placed.size(), points));
        while (static_cast<int>(placed.size()) < points)
            placed.emplace_back("P" + std::to_string(placed.size()), uniform(-90, 90), uniform(-180, 180));
        std::string navdata;
        for (auto& [ident, lat, lon] : placed) navdata += fix_line(ident, lat, lon);
        nav.load(flightplan::Databases::parse("", navdata));
        ASSERT_EQ(nav.size(), placed.size());
        // The positions as the index read them (the file keeps thousandths
        // of a minute), so the scan judges the very same numbers.
        std::vector<std::tuple<std::string, double, double>> read;
        for (const NavPoint* p : nav.query({-90, -180, 90, 180}, ALL_NAV_KINDS, 1u << 20, nullptr))
            read.emplace_back(p->ident, p->lat_deg, p->lon_deg);
        ASSERT_EQ(read.size(), placed.size());
        for (int q = 0; q < 300; ++q) {
            double south = uniform(-90, 90), north = std::min(90.0, south + uniform(0, q % 3 == 0 ? 60 : 5));
            double west = uniform(-180, 180), east = west + uniform(0, 60);
            if (east > 180) east -= 360;   // over the antimeridian
            GeoBox box{south, west, north, east};
            std::set<std::string> scanned;
            for (auto& [ident, lat, lon] : read) {
                bool in_lon = west <= east ? lon >= west && lon <= east : lon >= west || lon <= east;
                if (lat >= south && lat <= north && in_lon) scanned.insert(ident);
            }
            bool truncated = true;
            ASSERT_EQ(idents(nav.query(box, ALL_NAV_KINDS, 1u << 20, &truncated)), scanned)
                << "box " << south << "," << west << "," << north << "," << east;
            EXPECT_FALSE(truncated);
        }
    }
}

TEST(NavIndex, ACrowdedAreaKeepsTheMoreImportantKinds) {
    std::string navdata;
    for (int i = 0; i < 50; ++i) navdata += "F" + std::to_string(i) + " FIX N 10 " + std::to_string(i) + ".000 E 010 00.000\n";
    navdata += "VVV VOR_SOMEWHERE_VOR N 10 30.500 E 010 00.000\n";
    DatabaseFolder folder("", navdata);
    NavIndex nav;
    nav.load((folder.path() / "airdata.fmc").string(), (folder.path() / "navdata.fmc").string());
    bool truncated = false;
    auto found = nav.query({9, 9, 12, 12}, ALL_NAV_KINDS, 10, &truncated);
    EXPECT_TRUE(truncated);
    ASSERT_EQ(found.size(), 10u);
    EXPECT_EQ(found[0]->ident, "VVV");
}

TEST(NavIndex, TheMapsRequestWordsAreReadOrRefusedWithAReason) {
    struct BoxCase {
        const char* text;
        bool ok;
        const char* error_part;   // a piece of the reason
    };
    const BoxCase boxes[] = {
        {"47,-123,48,-122", true, ""},
        {" 47 , -123 , 48 , -122 ", true, ""},
        {"-20,170,-10,-170", true, ""},          // over the antimeridian: 20 degrees wide
        {"47,-123,48", false, "four numbers"},
        {"47,-123,48,-122,5", false, "four numbers"},
        {"a,b,c,d", false, "four numbers"},
        {"47,-123,48,-122x", false, "four numbers"},
        {"nan,-123,48,-122", false, "four numbers"},
        {"", false, "four numbers"},
        {"47,-190,48,-122", false, "off the globe"},
        {"-91,0,0,1", false, "off the globe"},
        {"48,-123,47,-122", false, "south above"},
        {"0,-100,10,0", false, "too large"},
        {"-40,0,40,10", false, "too large"},
        {"0,100,10,-100", false, "too large"},    // over the antimeridian the long way: 160 degrees
    };
    for (const BoxCase& c : boxes) {
        SCOPED_TRACE(c.text);
        std::string error;
        auto box = parse_box(c.text, error);
        EXPECT_EQ(box.has_value(), c.ok);
        if (!c.ok) {
            EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
        }
    }
    std::string error;
    EXPECT_EQ(parse_kinds("airport,fix", error), (1u << int(NavKind::Airport)) | (1u << int(NavKind::Fix)));
    EXPECT_EQ(parse_kinds("airport,vor,ndb,dme,approach,fix", error), ALL_NAV_KINDS);
    for (const char* bad : {"", "vor,", "VOR", "vor,tacan"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parse_kinds(bad, error));
        EXPECT_NE(error.find("unknown kind"), std::string::npos);
    }
}

TEST(NavDatabase, IsBuiltAgainWhenADatabaseChanges) {
    DatabaseFolder folder(WORLD_AIRDATA, WORLD_NAVDATA);
    NavDatabase db(folder.path());
    auto first = db.current();
    EXPECT_EQ(db.current(), first);   // unchanged: the same index
    EXPECT_EQ(db.generation(), 1u);
    EXPECT_FALSE(first->waypoint_near("NEWFX", 0, 0));
    folder.write("navdata.fmc", std::string(WORLD_NAVDATA) + "NEWFX FIX N 01 00.000 E 001 00.000\n");
    EXPECT_EQ(db.generation(), 2u);   // the page's map asks for its points again
    auto second = db.current();
    ASSERT_NE(second, first);
    EXPECT_TRUE(second->waypoint_near("NEWFX", 0, 0));
    EXPECT_FALSE(first->waypoint_near("NEWFX", 0, 0));   // a held index stays as it was
}

TEST(NavDatabase, AProceduresWaypointsAreReadByAirportNameAndQualifier) {
    DatabaseFolder folder(WORLD_AIRDATA, WORLD_NAVDATA);
    folder.write("siddata.fmc",
                 "KBFI ONE X 2 AAA BBB\n"
                 "KSEA SUMMA1 16L 3 OLM\n"        // a record of one airport may run on
                 "DUP NOWHERE\n"
                 "KSEA SUMMA1 34R 1 BTG\n"
                 "KSEA END - 0\n"
                 "KPDX SUMMA1 16L 1 ZZZ trailing words of a damaged line\n"
                 "KSEA LATE 16L 1 YYY\n");
    using Waypoints = std::optional<std::vector<std::string>>;
    struct Case {
        const char *airport, *name, *qualifier;
        Waypoints expected;
    };
    // As the gauge offers them: the last record it takes of a group is not
    // offered, and its reading ends with a group of two or more records.
    const Case cases[] = {
        {"KSEA", "SUMMA1", "16L", std::vector<std::string>{"OLM", "DUP", "NOWHERE"}},
        {"KSEA", "SUMMA1", "34R", std::vector<std::string>{"BTG"}},
        {"KSEA", "END", "-", std::nullopt},       // the last record taken
        {"KBFI", "ONE", "X", std::nullopt},       // the group's only record is its last
        {"KPDX", "SUMMA1", "16L", std::nullopt},
        {"KSEA", "LATE", "16L", std::nullopt},    // a later group is never read
        {"KSEA", "SUMMA1", "09", std::nullopt},
        {"ksea", "SUMMA1", "16L", std::nullopt},     // identifiers compare exactly
        {"EGLL", "SUMMA1", "16L", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.airport) + " " + c.name + " " + c.qualifier);
        EXPECT_EQ(read_procedure(folder.path() / "siddata.fmc", c.airport, c.name, c.qualifier), c.expected);
    }
    EXPECT_EQ(read_procedure(folder.path() / "stardata.fmc", "KSEA", "SUMMA1", "16L"), std::nullopt);   // no file
    folder.write("siddata.fmc", "KSEA SUMMA1 16L 99 OLM\n");                                         // damaged count
    EXPECT_EQ(read_procedure(folder.path() / "siddata.fmc", "KSEA", "SUMMA1", "16L"), std::nullopt);
}
