// Tests of the navigation data importer on hand-written excerpts of each
// input format (fixtures/v1000: apt.dat 1000, nav.dat 810 with CRLF line
// ends and no "I" line, fix.dat 600, a CIFP folder; fixtures/v1100: the 1100
// versions; awy.dat 640 and 1100 in each). The expected databases in fixtures/*/expected were checked line
// by line against the inputs: positions in degrees and minutes, runway
// lengths from the threshold coordinates (great circle, Earth radius
// 3440.065 nm), frequencies from the localizers.
//
// What the gauge reads back is checked with the gauge's own readers, run in
// the folder the importer wrote.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fmc/frame/fmc_state.h"
#include "fmc/navdata/navdata.h"
#include "navimport/navimport.h"
#include "tests/navimport/file_support.h"

namespace fs = std::filesystem;

namespace {

using namespace navimport_test;

const fs::path FIXTURES = NAVIMPORT_FIXTURES;

// Runs the gauge's readers in another folder and comes back.
class InFolder {
public:
    explicit InFolder(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
    ~InFolder() { fs::current_path(old_); }

private:
    fs::path old_;
};

navimport::Options options_for(const fs::path& set, const fs::path& out, bool with_cifp) {
    navimport::Options o;
    o.sources.apt = (set / "apt.dat").string();
    o.sources.nav = (set / "nav.dat").string();
    o.sources.fix = (set / "fix.dat").string();
    if (with_cifp) o.sources.cifp_dir = (set / "cifp").string();
    o.sources.awy = (set / "awy.dat").string();
    o.output_dir = out.string();
    return o;
}

long count_of(const std::vector<navimport::ReasonCount>& list, const std::string& reason_start) {
    for (const auto& rc : list)
        if (rc.reason.rfind(reason_start, 0) == 0) return rc.count;
    return 0;
}

std::set<std::string> first_words(const std::string& text) {
    std::set<std::string> words;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) words.insert(line.substr(0, line.find(' ')));
    return words;
}

void gzip_file(const fs::path& from, const fs::path& to) {
    std::string data = read_file(from);
    gzFile gz = gzopen(to.string().c_str(), "wb");
    ASSERT_NE(gz, nullptr);
    ASSERT_EQ(gzwrite(gz, data.data(), static_cast<unsigned>(data.size())), static_cast<int>(data.size()));
    gzclose(gz);
}

void set_text(char* dst, size_t size, const std::string& text) {
    std::snprintf(dst, size, "%s", text.c_str());
}

// Puts an airport at route entry `entry` the way the ROUTE page does, so that
// procedure waypoints are looked up near it.
void place_airport(int side, const std::string& ident, int entry) {
    double lat = 0, lon = 0;
    ASSERT_TRUE(find_airport(side, ident.c_str(), AIRPORT_QUIET, &lat, &lon)) << ident;
    fmc.route_lat[entry] = lat;
    fmc.route_lon[entry] = lon;
    set_text(side == DEPARTURE_SIDE ? fmc.departure_airport : fmc.destination_airport, LONG_TEXT_SIZE, ident);
}

// Loads the airport's SIDs or STARs and looks every waypoint of every offered
// procedure up as the SIDs/STARs pages would. Returns the names offered.
std::vector<std::string> load_and_resolve(ProcedureKind kind, const std::string& airport) {
    fmc_reset_state();
    fmc.route_count = 1;
    place_airport(kind == PROCEDURE_SID ? DEPARTURE_SIDE : DESTINATION_SIDE, airport,
                  kind == PROCEDURE_SID ? 0 : 1);
    std::vector<std::string> names;
    EXPECT_TRUE(load_procedures(kind)) << airport << " scratchpad: " << fmc.scratchpad;
    for (int s = 0; s < MAX_PROCEDURES && fmc.procedures[s].field[PROC_NAME][0]; ++s) {
        names.push_back(fmc.procedures[s].field[PROC_NAME]);
        for (int w = 0; w < fmc.procedure_waypoint_count[s]; ++w) {
            std::string wpt = fmc.procedures[s].field[PROC_FIRST_WAYPOINT + w];
            set_text(fmc.entry_text, LONG_TEXT_SIZE, wpt);
            int row = lookup_waypoint(1, kind == PROCEDURE_SID ? LOOKUP_SID_WAYPOINT : LOOKUP_STAR_WAYPOINT);
            EXPECT_GE(row, 0) << airport << " " << names.back() << " waypoint " << wpt << ": " << fmc.scratchpad;
        }
    }
    return names;
}

}  // namespace

// ---------------------------------------------------------------------------

TEST(NavImport, WritesDatabasesOfBothFormatVersionsByteForByte) {
    struct Case {
        const char* set;
        bool cifp;
        std::vector<const char*> files;
    };
    const Case cases[] = {
        {"v1000", true, {"navdata.fmc", "airdata.fmc", "siddata.fmc", "stardata.fmc", "airways.txt"}},
        {"v1100", false, {"navdata.fmc", "airdata.fmc", "airways.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        TempDir out;
        navimport::Report r = navimport::import_navdata(options_for(FIXTURES / c.set, out.path(), c.cifp));
        ASSERT_TRUE(r.ok) << r.error;
        for (const char* f : c.files) EXPECT_EQ(read_file(out.path() / f), read_file(FIXTURES / c.set / "expected" / f)) << f;
        // Without procedures given, no procedure files at all.
        EXPECT_EQ(fs::exists(out.path() / "siddata.fmc"), c.cifp);
        EXPECT_EQ(fs::exists(out.path() / "stardata.fmc"), c.cifp);
        // Nothing temporary is left behind.
        for (const auto& e : fs::directory_iterator(out.path())) EXPECT_NE(e.path().extension(), ".tmp");
    }
}

TEST(NavImport, ReadsGzipInputsLikePlainOnes) {
    TempDir in, out;
    for (const char* f : {"apt.dat", "nav.dat", "fix.dat"})
        gzip_file(FIXTURES / "v1000" / f, in.path() / (std::string(f) + ".gz"));
    navimport::Options o;
    o.sources = {(in.path() / "apt.dat.gz").string(), (in.path() / "nav.dat.gz").string(),
                 (in.path() / "fix.dat.gz").string(), ""};
    o.output_dir = out.path().string();
    navimport::Report r = navimport::import_navdata(o);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.apt_version, 1000);
    EXPECT_EQ(r.nav_version, 810);
    EXPECT_EQ(r.fix_version, 600);
    for (const char* f : {"navdata.fmc", "airdata.fmc"})
        EXPECT_EQ(read_file(out.path() / f), read_file(FIXTURES / "v1000" / "expected" / f)) << f;
}

// Inputs are read in chunks of a megabyte, inflated on another thread: a file
// of several megabytes puts many lines across chunk edges, and none may be
// lost or cut.
TEST(NavImport, ReadsLargeInputsWhole) {
    constexpr int AIRPORTS = 40000;
    const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string apt = "I\n1000 Version - generated\n";
    for (int i = 0; i < AIRPORTS; ++i) {
        char line[400];
        std::snprintf(line, sizeof line,
                      "1 100 0 0 Z%c%c%c Generated Airport Number %d\n"
                      "100 45.00 2 1 0.25 1 3 0 09 %.6f %.6f 0.00 0.00 3 2 1 1 27 %.6f %.6f 0.00 0.00 3 8 1 0\n"
                      "110 2 0.25 150.29 Apron of a generated airport, long enough to cross many chunk edges\n",
                      digits[i / 1296 % 36], digits[i / 36 % 36], digits[i % 36], i, 10.0 + i * 1e-3, 20.0,
                      10.0 + i * 1e-3, 20.02);
        apt += line;
    }
    apt += "99\n";
    TempDir in, out;
    write_file(in.path() / "apt.dat", apt);
    gzip_file(in.path() / "apt.dat", in.path() / "apt.dat.gz");
    for (const char* name : {"apt.dat", "apt.dat.gz"}) {
        SCOPED_TRACE(name);
        navimport::Options o = options_for(FIXTURES / "v1000", out.path(), false);
        o.sources.apt = (in.path() / name).string();
        navimport::Report r = navimport::import_navdata(o);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.airports, AIRPORTS);
        EXPECT_EQ(r.runway_ends, 2 * AIRPORTS);
        EXPECT_EQ(count_of(r.rejected, "malformed line"), 0) << navimport::format_report(r);
    }
}

TEST(NavImport, CountsWhatItLeavesOutByReason) {
    struct Expect {
        const char* reason;
        long count;
    };
    struct Case {
        const char* set;
        bool cifp;
        std::vector<Expect> rejected, merged;
    };
    const Case cases[] = {
        {"v1000", true,
         {{"identifier with non-ASCII", 1},
          {"identifier longer than 26", 1},
          {"identifier the FMC would read as a typed latitude/longitude", 1},
          {"position out of range", 1},
          {"more than 12 records with one identifier", 1},  // the 13th DUPE
          {"seaplane base or heliport", 1},
          {"airport without land runways", 1},
          {"runway ends beyond 15", 2},                      // KMNY's shortest runway, both ends
          {"airport identifier equal to an earlier runway designator", 1},  // "19", a runway of 0AA
          {"procedure without named waypoints", 1},
          {"procedure with more than 12 waypoints", 1},
          {"procedure waypoint not in navdata.fmc", 1},
          {"procedures of an airport not in airdata.fmc", 1},
          {"malformed airway line", 1},
          {"airway segment with a position out of range", 1}},
         {{"DME of a co-located", 1}, {"duplicate record", 1}}},
        {"v1100", false,
         {{"airport identifier longer than 4", 1},
          {"airport listed twice", 2},  // KCCC three times
          {"seaplane base or heliport", 1},
          {"malformed airway line", 1},  // direction X
          {"airway segment whose point is not in nav.dat or fix.dat", 1}},  // GHOST
         {{"DME of a co-located", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        TempDir out;
        navimport::Report r = navimport::import_navdata(options_for(FIXTURES / c.set, out.path(), c.cifp));
        ASSERT_TRUE(r.ok) << r.error;
        long expected_total = 0, total = 0;
        for (const Expect& e : c.rejected) {
            EXPECT_EQ(count_of(r.rejected, e.reason), e.count) << e.reason;
            expected_total += e.count;
        }
        for (const auto& rc : r.rejected) total += rc.count;
        EXPECT_EQ(total, expected_total) << navimport::format_report(r);
        for (const Expect& e : c.merged) EXPECT_EQ(count_of(r.merged, e.reason), e.count) << e.reason;
        // The report names the reasons with an example each.
        std::string text = navimport::format_report(r);
        for (const Expect& e : c.rejected) EXPECT_NE(text.find(e.reason), std::string::npos) << e.reason;
    }
}

TEST(NavImport, DatabasesReadBackInTheGauge) {
    TempDir out;
    navimport::Report r = navimport::import_navdata(options_for(FIXTURES / "v1000", out.path(), true));
    ASSERT_TRUE(r.ok) << r.error;
    InFolder here(out.path());

    // 13 records of DUPE: all 12 the gauge can list are one run, and the far
    // one (the widest spread) is among them.
    fmc_reset_state();
    fmc.route_count = 1;
    set_text(fmc.entry_text, LONG_TEXT_SIZE, "DUPE");
    EXPECT_EQ(lookup_waypoint(1, LOOKUP_PILOT_CHOOSES), LOOKUP_LIST_SHOWN);
    EXPECT_EQ(fmc.dup_last, MAX_MATCHES - 1);
    EXPECT_STREQ(fmc.dup_lat_hemi[MAX_MATCHES - 1], "S");
    EXPECT_STREQ(fmc.dup_lon_deg[MAX_MATCHES - 1], "100");
    // A fix listed twice in fix.dat is one record: taken at once.
    set_text(fmc.entry_text, LONG_TEXT_SIZE, "ALPHA");
    EXPECT_EQ(lookup_waypoint(1, LOOKUP_PILOT_CHOOSES), 0);

    // Runway lists: ILS frequency per end, the ILS preferred over an LDA on
    // the same runway, a placeholder where there is none; KMNY keeps 14 ends.
    struct RunwayCase {
        const char* airport;
        int last_row;
        int row;
        std::vector<std::string> fields;
    };
    const RunwayCase runways[] = {
        {"KAAA", 3, 0, {"16", "7296", "CONC", "110.30"}},
        {"KAAA", 3, 1, {"34", "7296", "CONC", "111.10"}},
        {"KAAA", 3, 2, {"07", "4929", "ASPH", "---.--"}},
        {"KAAA", 3, 3, {"25", "4929", "ASPH", "108.90"}},
        {"KMNY", 13, 13, {"S8", "6202", "CONC", "---.--"}},
        {"0AA", 1, 0, {"01", "7296", "CONC", "---.--"}},
    };
    for (const RunwayCase& c : runways) {
        SCOPED_TRACE(std::string(c.airport) + " row " + std::to_string(c.row));
        double lat = 0, lon = 0;
        ASSERT_TRUE(find_airport(DEPARTURE_SIDE, c.airport, AIRPORT_REPORTING, &lat, &lon));
        EXPECT_EQ(fmc.departure_runway_last, c.last_row);
        for (int k = 0; k < RUNWAY_FIELDS; ++k) EXPECT_EQ(fmc.departure_runways[c.row].field[k], c.fields[k]);
    }

    // Every procedure written is offered (the closing record is not) and
    // every one of its waypoints is found near the airport.
    EXPECT_EQ(load_and_resolve(PROCEDURE_SID, "KAAA"), (std::vector<std::string>{"DEP1.EAST", "DEP1.EAST"}));
    EXPECT_EQ(load_and_resolve(PROCEDURE_STAR, "KAAA"), (std::vector<std::string>{"ARR1.WEST", "ARR2"}));
}

// The SIDs/STARs pages show 48 procedures: an airport with 50 keeps its
// first 48, all of which the gauge then offers.
TEST(NavImport, KeepsAtMost48ProceduresOfAnAirport) {
    TempDir cifp, out;
    std::string text;
    for (int k = 1; k <= 50; ++k) {
        char line[160];
        std::snprintf(line, sizeof line, "SID:010,2,S%02d,ALL,ALPHA,K1,E,A,E   , ,   ,IF, , ;\n", k);
        text += line;
    }
    write_file(cifp.path() / "KAAA.dat", text);
    navimport::Options o = options_for(FIXTURES / "v1000", out.path(), false);
    o.sources.cifp_dir = cifp.path().string();
    navimport::Report r = navimport::import_navdata(o);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.sids, 48);
    EXPECT_EQ(count_of(r.rejected, "procedures beyond 48"), 2);

    InFolder here(out.path());
    std::vector<std::string> offered = load_and_resolve(PROCEDURE_SID, "KAAA");
    ASSERT_EQ(offered.size(), 48u);
    EXPECT_EQ(offered.front(), "S01");
    EXPECT_EQ(offered.back(), "S48");
}

TEST(NavImport, RegionKeepsWhatLiesInside) {
    using Kind = navimport::Region::Kind;
    struct Case {
        const char* name;
        navimport::Region region;
        std::set<std::string> airports, idents;
        long heliports_reported;  // HHEL lies 7 nm south-west of KAAA; reported only when inside
    };
    const std::set<std::string> near_kaaa_airports{"KAAA", "KBBB"};
    const std::set<std::string> near_kaaa_idents{"AAA", "AB", "ALPHA", "IAAA", "IAAB", "IBBB", "ICCC"};
    const Case cases[] = {
        {"10 nm around KAAA", {Kind::around_airports, -90, -180, 90, 180, {"KAAA"}, 10.0}, near_kaaa_airports,
         near_kaaa_idents, 1},
        {"box around KAAA", {Kind::box, 47.4, -122.45, 47.65, -122.15, {}, 0}, near_kaaa_airports, near_kaaa_idents, 1},
        // West edge east of the east edge: the box spans the 180th meridian
        // and so holds 100 E but not 122 W.
        {"box across the 180th meridian", {Kind::box, -40, 170, -20, 120, {}, 0}, {}, {"DUPE"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir out;
        navimport::Options o = options_for(FIXTURES / "v1000", out.path(), false);
        o.region = c.region;
        navimport::Report r = navimport::import_navdata(o);
        ASSERT_TRUE(r.ok) << r.error;
        std::set<std::string> airports;
        for (const std::string& w : first_words(read_file(out.path() / "airdata.fmc")))
            if (w.size() == 4 && w[0] == 'K') airports.insert(w);
        EXPECT_EQ(airports, c.airports);
        EXPECT_EQ(first_words(read_file(out.path() / "navdata.fmc")), c.idents);
        EXPECT_GT(r.outside_region, 0);
        // An airway segment is kept while one of its ends lies inside, so an
        // airway leading out keeps its first fix outside.
        std::string airways = read_file(out.path() / "airways.txt");
        bool near_kaaa = c.airports.count("KAAA") != 0;
        EXPECT_EQ(airways.find("J9 AB 47.600000 -122.400000 FAR ") != std::string::npos, near_kaaa) << airways;
        EXPECT_EQ(airways.find(" FARTHER "), std::string::npos) << airways;
        EXPECT_EQ(count_of(r.rejected, "seaplane base or heliport"), c.heliports_reported);
    }
}

TEST(NavImport, FailureLeavesExistingDatabasesAlone) {
    TempDir in;
    write_file(in.path() / "fix700.dat", "I\n700 Version - no such layout\n 47.0 -122.0 ABC\n99\n");
    write_file(in.path() / "empty.dat", "");
    // Cut short: a plain file without its closing "99", a gzip file without its end.
    std::string nav = read_file(FIXTURES / "v1000" / "nav.dat");
    write_file(in.path() / "nav_cut.dat", nav.substr(0, nav.find("\r\n99")));
    gzip_file(FIXTURES / "v1000" / "fix.dat", in.path() / "fix_whole.dat.gz");
    std::string gz = read_file(in.path() / "fix_whole.dat.gz");
    write_file(in.path() / "fix_cut.dat.gz", gz.substr(0, gz.size() / 2));
    struct Case {
        const char* name;
        std::function<void(navimport::Options&)> change;
        const char* error_part;
    };
    const Case cases[] = {
        {"missing nav.dat", [&](navimport::Options& o) { o.sources.nav = (in.path() / "nope.dat").string(); },
         "nope.dat"},
        {"unsupported fix.dat version",
         [&](navimport::Options& o) { o.sources.fix = (in.path() / "fix700.dat").string(); }, "version 700"},
        {"apt.dat without a header", [&](navimport::Options& o) { o.sources.apt = (in.path() / "empty.dat").string(); },
         "apt.dat version 0"},
        {"nav.dat cut short", [&](navimport::Options& o) { o.sources.nav = (in.path() / "nav_cut.dat").string(); },
         "no closing line"},
        {"gzip fix.dat cut short",
         [&](navimport::Options& o) { o.sources.fix = (in.path() / "fix_cut.dat.gz").string(); }, "truncated"},
        {"region airport unknown",
         [](navimport::Options& o) {
             o.region.kind = navimport::Region::Kind::around_airports;
             o.region.airports = {"KXYZ"};
             o.region.radius_nm = 50;
         },
         "KXYZ"},
        {"missing CIFP folder", [&](navimport::Options& o) { o.sources.cifp_dir = (in.path() / "nocifp").string(); },
         "nocifp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir out;
        write_file(out.path() / "navdata.fmc", "OLD 1 N 1 0 E 1 0\n");
        navimport::Options o = options_for(FIXTURES / "v1000", out.path(), false);
        c.change(o);
        navimport::Report r = navimport::import_navdata(o);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find(c.error_part), std::string::npos) << r.error;
        EXPECT_EQ(read_file(out.path() / "navdata.fmc"), "OLD 1 N 1 0 E 1 0\n");
        EXPECT_FALSE(fs::exists(out.path() / "airdata.fmc"));
    }
}

// The databases bundled with the cockpit: the three airports of the sample
// region are there, and every sample SID and STAR is offered whole, each
// waypoint found near its airport.
TEST(NavImport, SampleDatabasesReadBackInTheGauge) {
    const fs::path sample = SAMPLE_NAVDATA_DIR;
    ASSERT_TRUE(fs::exists(sample / "navdata.fmc"));
    InFolder here(sample);
    for (const char* airport : {"KSEA", "KPDX", "KSFO"}) {
        double lat = 0, lon = 0;
        EXPECT_TRUE(find_airport(DEPARTURE_SIDE, airport, AIRPORT_REPORTING, &lat, &lon)) << airport;
        EXPECT_GE(fmc.departure_runway_last, 1) << airport;
    }
    struct Kind {
        const char* file;
        ProcedureKind kind;
    };
    for (const Kind& k : {Kind{"siddata.fmc", PROCEDURE_SID}, Kind{"stardata.fmc", PROCEDURE_STAR}}) {
        std::string text = read_file(sample / k.file);
        for (const std::string& airport : first_words(text)) {
            SCOPED_TRACE(std::string(k.file) + " " + airport);
            // Records of the airport, less the closing one.
            size_t records = 0;
            std::istringstream in(text);
            std::string line;
            while (std::getline(in, line))
                if (line.rfind(airport + " ", 0) == 0) ++records;
            EXPECT_EQ(load_and_resolve(k.kind, airport).size(), records - 1);
        }
    }
}
