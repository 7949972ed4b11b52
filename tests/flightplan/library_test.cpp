// The plan library as the host writes it: the same bytes as the gauge's own
// STORE over a table of libraries (the gauge's code runs beside ours in the
// same folder), the 60-plan limit, the plans read back as the gauge recalls
// them, and imports that fail leaving the library byte for byte as it was.
#include "flightplan/flightplan.h"

#include "fmc/frame/fmc_state.h"
#include "fmc/frame/text.h"
#include "fmc/route/plan_library.h"
#include "route_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace flightplan;

namespace {

const fs::path FIXTURES = FLIGHTPLAN_FIXTURES;

std::string plan_text(const std::string& name, int entries, const std::string& rest = "\t***\t***\t***\t***\n") {
    std::string s = name + "\t" + std::to_string(entries) + rest;
    for (int i = 0; i < entries; ++i) s += "P" + std::to_string(i) + "\t1.000000\t2.000000\t0\n";
    return s;
}

// The gauge's STORE of `plan` into the library in the current folder.
void gauge_store(const Plan& plan) {
    reset_gauge();
    for (size_t i = 0; i < plan.entries.size(); ++i) {
        const Entry& e = plan.entries[i];
        copy_text(fmc.route_ident[i], e.ident.c_str());
        fmc.route_lat[i] = e.lat_deg;
        fmc.route_lon[i] = e.lon_deg;
        fmc.route_alt[i] = e.alt_ft;
    }
    fmc.route_count = static_cast<int>(plan.entries.size()) - 1;
    copy_text(fmc.departure_airport, plan.entries.front().ident.c_str());
    copy_text(fmc.destination_airport, plan.entries.back().ident.c_str());
    copy_text(fmc.departure_runway.ident, plan.departure_runway.c_str());
    copy_text(fmc.destination_runway.ident, plan.destination_runway.c_str());
    copy_text(fmc.sid_label, plan.sid.c_str());
    copy_text(fmc.star_label, plan.star.c_str());
    store_plan();
}

Plan sample_plan(const std::string& dep = "XAAA", const std::string& dest = "XBBB") {
    Plan p;
    p.entries = {{dep, 47.45, -122.308333, 0}, {"N46W122", 46.512345, -122.8, 9000}, {dest, -45.5833334, 170.6, 0}};
    p.departure_runway = "16L";
    return p;
}

class PlanLibraryFileTest : public ::testing::Test {
protected:
    TempWorkDir dir_;
};

} // namespace

TEST_F(PlanLibraryFileTest, StoringWritesTheBytesTheGaugeWrites) {
    // Headers of 200 characters (name, TAB, count, rest with its line end)
    // gain no blank; of 199 they do.
    const std::string rest_to_200 = "\t" + std::string(187, 'R') + "\n";
    const std::string rest_to_199 = "\t" + std::string(190, 'R') + "\n";
    struct Case {
        const char* what;
        std::optional<std::string> library;   // none: no library file yet
        Plan plan;
    };
    Plan with_labels = sample_plan("XCCC", "XDDD");
    with_labels.destination_runway = "28L";
    with_labels.sid = "SEAW1";
    with_labels.star = "PDXN1";
    const Case cases[] = {
        {"no library yet", std::nullopt, sample_plan()},
        {"empty library", "", sample_plan()},
        {"goes after", plan_text("XA*XB", 2), sample_plan()},
        {"goes before, old headers gain a blank", plan_text("XCCC*XDDD", 2) + plan_text("XZ*XY", 3, "\t \t16L\t***\t***\t***\n"),
         sample_plan()},
        {"before the same name", plan_text("XAAA*XBBB", 2) + plan_text("XAAA*XBBB", 3), sample_plan()},
        {"a name that begins another", plan_text("XAAA*XBBBB", 2), sample_plan()},
        {"labels and runways", plan_text("XAAA*XBBB", 2), with_labels},
        {"Windows line ends", "XAAA*XBBB\t2\t***\t***\t***\t***\r\nA\t1.0\t2.0\t0\r\nB\t1.0\t2.0\t0\r\n", sample_plan("XB", "XC")},
        {"headers at the blank limit", plan_text("XAAA*XBBB", 2, rest_to_200) + plan_text("XC*XD", 2, rest_to_199),
         sample_plan("XZ", "XZ")},
        {"damaged: count beyond the end, no last line end", "XA*XA\t9\t***\t***\t***\t***\nA\t1\t2\t0", sample_plan("XZ", "XZ")},
        {"damaged: a line longer than the gauge's buffer", plan_text("XA*XA", 1, "\t" + std::string(1500, 'L') + "\n") + plan_text("XC*XC", 2),
         sample_plan()},
        {"damaged: NUL bytes inside lines and between words",
         std::string("XA*XB\t2\t***\t***\t***\t***\nA\0\0B 1 2 0\nB 1 2 0\n\0XC*XD\t2\0\t***\nC 1 2 0\nD 1 2 0\n", 73),
         sample_plan()},
        {"damaged: blank lines and a name with no count", "\n\nXA*XB\t2\t***\t***\t***\t***\nA 1 2 0\nB 1 2 0\n\nXQ*XR", sample_plan()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(PLAN_LIBRARY_FILE);
        if (c.library) write_file(PLAN_LIBRARY_FILE, *c.library);
        gauge_store(c.plan);
        std::string gauge = read_file(PLAN_LIBRARY_FILE);

        std::string ours = store_into_library(c.library.value_or(""), c.plan, PLAN_LIBRARY_FILE);
        EXPECT_EQ(ours, gauge);
    }
}

TEST_F(PlanLibraryFileTest, SixtyPlansAreTheLimit) {
    std::string library;
    for (int i = 0; i < 59; ++i) library += plan_text("XA*X" + std::to_string(i), 2);
    std::string sixty = store_into_library(library, sample_plan(), "lib.fmc");
    EXPECT_EQ(read_library(sixty).size(), 60u);
    try {
        store_into_library(sixty, sample_plan(), "lib.fmc");
        ADD_FAILURE() << "a 61st plan was stored";
    } catch (const FlightPlanError& e) {
        EXPECT_STREQ(e.what(), "lib.fmc: already holds 60 plans, the most the FLIGHT PLANS pages can list is 60");
    }
}

TEST_F(PlanLibraryFileTest, PlansReadBackAsTheGaugeRecallsThem) {
    Plan a = sample_plan();
    a.sid = "SEAW1";
    std::string library = store_into_library("", a, "lib");
    library = store_into_library(library, sample_plan("XAAA", "XB"), "lib");
    library += plan_text("XQ*XR", 60) + plan_text("XS*XT", 3);   // more entries than a route holds

    std::vector<StoredPlan> plans = read_library(library);
    ASSERT_EQ(plans.size(), 4u);
    EXPECT_EQ(plans[0].name, "XAAA*XB");
    EXPECT_EQ(plans[1].name, "XAAA*XBBB");
    const Plan& p = plans[1].plan;
    ASSERT_EQ(p.entries.size(), 3u);
    EXPECT_EQ(p.entries[1].ident, "N46W122");
    EXPECT_DOUBLE_EQ(p.entries[1].lat_deg, 46.512345);
    EXPECT_DOUBLE_EQ(p.entries[2].lat_deg, -45.583333) << "six decimals, as stored";
    EXPECT_EQ(p.entries[1].alt_ft, 9000);
    EXPECT_EQ(p.departure_runway, "16L");
    EXPECT_EQ(p.destination_runway, "") << "*** reads as empty";
    EXPECT_EQ(p.sid, "SEAW1");
    EXPECT_TRUE(plans[2].plan.entries.empty()) << "a plan the gauge cannot recall has no entries";
    EXPECT_EQ(plans[3].plan.entries.size(), 3u) << "and costs only itself";
}

TEST_F(PlanLibraryFileTest, AFailedImportLeavesTheLibraryAsItWas) {
    Databases db = Databases::load(FIXTURES);
    const std::string before = plan_text("XA*XB", 2);
    write_file(PLAN_LIBRARY_FILE, before);
    write_file("bad.gpx", "<gpx version=\"1.1\"><rte>\n<rtept lat=\"47\" lon=\"0\"/>\n<rtept lat=\"95\" lon=\"0\"/></rte></gpx>");
    const fs::path good = FIXTURES / "ksea_kpdx.fms";

    struct Case { std::vector<fs::path> files; const char* message; };
    const Case cases[] = {
        {{good, "bad.gpx"}, "bad.gpx:3: <rtept>: latitude 95.000000 out of range (-90..90)"},
        {{good, "missing.fms"}, "missing.fms: cannot open the file"},
    };
    for (const Case& c : cases) {
        try {
            import_files(c.files, PLAN_LIBRARY_FILE, db);
            ADD_FAILURE() << "accepted";
        } catch (const FlightPlanError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(read_file(PLAN_LIBRARY_FILE), before);
        EXPECT_FALSE(fs::exists(PLAN_TEMP_FILE));
    }

    // The temporary file cannot be made: the library stays, the reason shows.
    fs::create_directory(PLAN_TEMP_FILE);
    EXPECT_THROW(import_files({good}, PLAN_LIBRARY_FILE, db), FlightPlanError);
    EXPECT_EQ(read_file(PLAN_LIBRARY_FILE), before);
    fs::remove(PLAN_TEMP_FILE);

    // Two good files: both stored, in name order, through one replacement.
    EXPECT_EQ(import_files({good, FIXTURES / "ksea_kpdx.gpx"}, PLAN_LIBRARY_FILE, db),
              (std::vector<std::string>{"KSEA*KPDX", "KSEA*KPDX"}));
    std::vector<StoredPlan> plans = read_library(read_file(PLAN_LIBRARY_FILE));
    ASSERT_EQ(plans.size(), 3u);
    EXPECT_EQ(plans[0].plan.entries[3].ident, "N46W122") << "the GPX plan, stored last, comes first";
    EXPECT_EQ(plans[1].plan.entries[3].ident, "+46.500_-122.800");
    EXPECT_FALSE(fs::exists(PLAN_TEMP_FILE));

    // An empty library file is a library without plans.
    write_file(PLAN_LIBRARY_FILE, "");
    import_files({good}, PLAN_LIBRARY_FILE, db);
    EXPECT_EQ(read_library(read_file(PLAN_LIBRARY_FILE)).size(), 1u);
}
