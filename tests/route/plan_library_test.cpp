// Flight-plan library: the file format, name order, listing limits, recall,
// removal, refusals, damaged libraries, and a store killed at random moments.
//
// Every test runs in its own empty working folder; the airport database for
// recalls is copied from fixtures/.
#include "fmc/route/plan_library.h"

#include "fmc/cdu/messages.h"
#include "fmc/frame/fmc_state.h"
#include "fmc/route/route.h"
#include "route_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Legs along a meridian: the gauge's geometry nudges a zero longitude
// difference by two arc-seconds, which lengthens them by a few feet.
constexpr double NUDGED_NM_TOLERANCE = 1e-3;

double great_circle_nm(double lat1, double lon1, double lat2, double lon2) {
    constexpr double r = 3.141592653589793 / 180.0;
    double a = pow(sin((lat2 - lat1) * r / 2), 2) +
               cos(lat1 * r) * cos(lat2 * r) * pow(sin((lon2 - lon1) * r / 2), 2);
    return 2 * asin(sqrt(a)) / r * 60.0;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> listed_names() {
    std::vector<std::string> names;
    for (int k = 0; k < MAX_PLANS && fmc.plan_names[k][0]; ++k) names.push_back(fmc.plan_names[k]);
    return names;
}

// A plan as the library holds it: header and `entries` entry lines.
std::string plan_text(const std::string& name, int entries, const std::string& rest = "\t***\t***\t***\t***") {
    std::string s = name + "\t" + std::to_string(entries) + rest + "\n";
    for (int i = 0; i < entries; ++i) s += "P" + std::to_string(i) + "\t1.000000\t2.000000\t0\n";
    return s;
}

class PlanLibraryTest : public ::testing::Test {
protected:
    void SetUp() override { reset_gauge(); }

    // A route between two airports through the given waypoints.
    void make_route(const char* dep, const char* dest, std::vector<const char*> waypoints = {"WPT1"}) {
        reset_gauge();
        set_route({{dep, 47.45, -122.308333, 0}, {dest, 45.583333, -122.6, 10000}});
        int n = static_cast<int>(waypoints.size());
        copy_text(fmc.route_ident[n + 1], dest);
        fmc.route_lat[n + 1] = 45.583333;
        fmc.route_lon[n + 1] = -122.6;
        fmc.route_alt[n + 1] = 10000;
        copy_text(fmc.route_alt_text[n + 1], "10000");
        for (int i = 0; i < n; ++i) {
            copy_text(fmc.route_ident[i + 1], waypoints[i]);
            fmc.route_lat[i + 1] = 46.5 - 0.25 * i;
            fmc.route_lon[i + 1] = -122.5;
            fmc.route_alt[i + 1] = 10000;
            copy_text(fmc.route_alt_text[i + 1], "10000");
        }
        fmc.route_count = n + 1;
    }

    void store(const char* dep, const char* dest, std::vector<const char*> waypoints = {"WPT1"}) {
        make_route(dep, dest, waypoints);
        store_plan();
    }

    TempWorkDir dir_;
};

// ---------------------------------------------------------------------------
// Storing

TEST_F(PlanLibraryTest, FirstStoreCreatesTheLibraryInTheWrittenFormat) {
    make_route("XAAA", "XBBB");
    copy_text(fmc.departure_runway.ident, "16L");
    strcpy(fmc.scratchpad, "JUNK");
    fmc.current_page = 10;

    store_plan();

    EXPECT_EQ(read_file(PLAN_LIBRARY_FILE),
              "XAAA*XBBB\t3\t16L\t***\t***\t***\n"
              "XAAA\t47.450000\t-122.308333\t0\n"
              "WPT1\t46.500000\t-122.500000\t10000\n"
              "XBBB\t45.583333\t-122.600000\t10000\n");
    EXPECT_FALSE(fs::exists(PLAN_TEMP_FILE));
    EXPECT_STREQ(fmc.scratchpad, "");
    EXPECT_EQ(fmc.current_page, 1);
    EXPECT_STREQ(fmc.destination_runway.ident, "") << "the unset fields stay unset in memory";
}

TEST_F(PlanLibraryTest, PlansStandInNameOrderNewestFirstAmongEqualNames) {
    struct Case { std::vector<std::pair<const char*, const char*>> stores; std::vector<std::string> listed; };
    const Case cases[] = {
        {{{"XCCC", "XDDD"}, {"XAAA", "XBBB"}}, {"XAAA*XBBB", "XCCC*XDDD"}},
        {{{"XAAA", "XBBB"}, {"XAAA", "XB"}, {"XA", "XB"}}, {"XA*XB", "XAAA*XB", "XAAA*XBBB"}},
        {{{"XBBB", "XAAA"}, {"XAAA", "XBBB"}, {"XZZZ", "XAAA"}, {"XAAA", "XBBB"}},
         {"XAAA*XBBB", "XAAA*XBBB", "XBBB*XAAA", "XZZZ*XAAA"}},
    };
    for (const Case& c : cases) {
        fs::remove(PLAN_LIBRARY_FILE);
        for (auto [dep, dest] : c.stores) store(dep, dest);
        list_plans(PLANS_VIEW);
        EXPECT_EQ(listed_names(), c.listed);
    }
    // Of the two same-name plans the one stored last comes first.
    fs::remove(PLAN_LIBRARY_FILE);
    store("XAAA", "XBBB", {"OLDER"});
    store("XAAA", "XBBB", {"NEWER"});
    recall_plan(0);
    EXPECT_STREQ(fmc.route_ident[1], "NEWER");
    recall_plan(1);
    EXPECT_STREQ(fmc.route_ident[1], "OLDER");
}

TEST_F(PlanLibraryTest, EachCopiedHeaderGainsOneBlankAfterItsCount) {
    const std::string old_plans = plan_text("XAAA*XBBB", 2) + plan_text("XCCC*XDDD", 3) +
                                  plan_text("XEEE*XFFF", 2, " \t16L\t***\tSID1.A\t***");
    write_file(PLAN_LIBRARY_FILE, old_plans);

    store("XCCC", "XCCC", {});

    std::string expected = plan_text("XAAA*XBBB", 2, " \t***\t***\t***\t***") +
                           "XCCC*XCCC\t2\t***\t***\t***\t***\n"
                           "XCCC\t47.450000\t-122.308333\t0\n"
                           "XCCC\t45.583333\t-122.600000\t10000\n" +
                           plan_text("XCCC*XDDD", 3, " \t***\t***\t***\t***") +
                           plan_text("XEEE*XFFF", 2, "  \t16L\t***\tSID1.A\t***");
    EXPECT_EQ(read_file(PLAN_LIBRARY_FILE), expected);
}

TEST_F(PlanLibraryTest, RouteWithoutBothAirportsIsNotStored) {
    write_file(PLAN_LIBRARY_FILE, plan_text("XAAA*XBBB", 2));
    struct Case { const char* dep; const char* dest; };
    for (Case c : {Case{"", "XBBB"}, Case{"XAAA", ""}, Case{"", ""}}) {
        SCOPED_TRACE(testing::Message() << "'" << c.dep << "' '" << c.dest << "'");
        make_route("XAAA", "XBBB");
        copy_text(fmc.departure_airport, c.dep);
        copy_text(fmc.route_ident[0], c.dep);
        copy_text(fmc.destination_airport, c.dest);
        copy_text(fmc.route_ident[2], c.dest);
        fmc.current_page = 10;
        store_plan();
        EXPECT_STREQ(fmc.scratchpad, MSG_INCOMPLETE_PLAN);
        EXPECT_EQ(fmc.current_page, 1);
        EXPECT_EQ(read_file(PLAN_LIBRARY_FILE), plan_text("XAAA*XBBB", 2));
        EXPECT_FALSE(fs::exists(PLAN_TEMP_FILE));
    }
}

TEST_F(PlanLibraryTest, BlockedTemporaryFileLeavesTheLibraryAlone) {
    const std::string library = plan_text("XAAA*XBBB", 2) + plan_text("XCCC*XDDD", 2);
    write_file(PLAN_LIBRARY_FILE, library);
    fs::create_directory(PLAN_TEMP_FILE);

    make_route("XBBB", "XCCC");
    store_plan();
    EXPECT_STREQ(fmc.scratchpad, MSG_FILE_NOT_FOUND);
    EXPECT_EQ(fmc.current_page, 1);
    EXPECT_EQ(read_file(PLAN_LIBRARY_FILE), library);

    fmc.current_page = 11;
    remove_plan(0);
    EXPECT_STREQ(fmc.scratchpad, MSG_FILE_NOT_FOUND);
    EXPECT_EQ(fmc.current_page, 1);
    EXPECT_EQ(read_file(PLAN_LIBRARY_FILE), library);
    EXPECT_TRUE(fs::is_directory(PLAN_TEMP_FILE)) << "what was in the way is not the gauge's to delete";
}

// ---------------------------------------------------------------------------
// Listing

TEST_F(PlanLibraryTest, ListingStopsAtSixtyPlans) {
    for (int plans : {60, 61}) {
        SCOPED_TRACE(plans);
        std::string library;
        for (int p = 0; p < plans; ++p) library += plan_text("P" + std::to_string(100 + p) + "*X", 2);
        write_file(PLAN_LIBRARY_FILE, library);
        strcpy(fmc.scratchpad, "");

        list_plans(PLANS_RECALL);

        EXPECT_EQ(fmc.plans_overflow, plans > 60 ? 1 : 0);
        EXPECT_STREQ(fmc.scratchpad, plans > 60 ? MSG_TOO_MANY_PLANS : "");
        EXPECT_STREQ(fmc.plan_names[0], "P100*X");
        EXPECT_STREQ(fmc.plan_names[59], "P159*X");
        EXPECT_EQ(fmc.plans_mode, PLANS_RECALL);
        EXPECT_EQ(fmc.current_page, 11);
    }
    // A shorter list empties the names it no longer fills.
    write_file(PLAN_LIBRARY_FILE, plan_text("ONLY*ONE", 2));
    list_plans(PLANS_VIEW);
    EXPECT_EQ(listed_names(), std::vector<std::string>{"ONLY*ONE"});
    EXPECT_EQ(fmc.plans_overflow, 0);
}

TEST_F(PlanLibraryTest, MissingLibraryIsReportedAndNothingChanges) {
    make_route("XAAA", "XBBB");
    auto check = [&](const char* what) {
        SCOPED_TRACE(what);
        EXPECT_STREQ(fmc.scratchpad, MSG_FILE_NOT_FOUND);
        EXPECT_EQ(fmc.current_page, 1);
        EXPECT_STREQ(fmc.route_ident[1], "WPT1");
        EXPECT_FALSE(fs::exists(PLAN_LIBRARY_FILE));
        EXPECT_FALSE(fs::exists(PLAN_TEMP_FILE));
        fmc.current_page = 10;
    };
    list_plans(PLANS_VIEW);
    check("list");
    recall_plan(0);
    check("recall");
    remove_plan(0);
    check("remove");
}

// ---------------------------------------------------------------------------
// Recall

class PlanRecallTest : public PlanLibraryTest {
protected:
    void SetUp() override {
        PlanLibraryTest::SetUp();
        fs::copy_file(fs::path(ROUTE_FIXTURES) / "airdata.fmc", "airdata.fmc");
        make_route("XAAA", "XBBB", {"SD|W1", "W2"});
        copy_text(fmc.departure_runway.ident, "16L");
        copy_text(fmc.destination_runway.ident, "09");
        copy_text(fmc.sid_label, "SID1.A");
        store_plan();
        // Something else in memory before the recall.
        make_route("XCCC", "XDDD", {"A", "B", "C", "D"});
        fmc.route_first = 3;
        fmc.passed_index = 2;
        fmc.chosen_waypoint = 4;
    }
};

TEST_F(PlanRecallTest, RecallRestoresEntriesRunwaysAndLabels) {
    recall_plan(0);

    ASSERT_EQ(fmc.route_count, 3);
    EXPECT_EQ(fmc.route_first, 1);
    EXPECT_EQ(fmc.passed_index, 0);
    EXPECT_EQ(fmc.chosen_waypoint, 0);
    EXPECT_EQ(fmc.current_page, 1);
    const char* idents[] = {"XAAA", "SD|W1", "W2", "XBBB"};
    const char* alt_texts[] = {"0", "10000", "10000", "10000"};
    const double lats[] = {47.45, 46.5, 46.25, 45.583333};
    for (int i = 0; i <= 3; ++i) {
        EXPECT_STREQ(fmc.route_ident[i], idents[i]);
        EXPECT_STREQ(fmc.route_alt_text[i], alt_texts[i]);
        EXPECT_NEAR(fmc.route_lat[i], lats[i], 1e-6);
    }
    EXPECT_STREQ(fmc.route_ident[4], "") << "the longer route in memory is gone";
    EXPECT_STREQ(fmc.departure_airport, "XAAA");
    EXPECT_STREQ(fmc.destination_airport, "XBBB");
    EXPECT_STREQ(fmc.departure_runway.length, "3000");
    EXPECT_STREQ(fmc.departure_runway.frequency, "118.10");
    EXPECT_STREQ(fmc.destination_runway.length, "2500");
    EXPECT_STREQ(fmc.destination_runway.frequency, "119.20");
    EXPECT_STREQ(fmc.sid_label, "SID1.A");
    EXPECT_STREQ(fmc.star_label, "");
    for (int j = 1; j <= 3; ++j)
        EXPECT_NEAR(fmc.route_dist[j],
                    great_circle_nm(fmc.route_lat[j - 1], fmc.route_lon[j - 1], fmc.route_lat[j], fmc.route_lon[j]),
                    NUDGED_NM_TOLERANCE) << j;
    EXPECT_STREQ(fmc.progress_to, "SD|W1");
}

TEST_F(PlanLibraryTest, UnsetRunwaysAndProceduresComeBackUnset) {
    store("XAAA", "XBBB");
    EXPECT_EQ(lines_of(read_file(PLAN_LIBRARY_FILE))[0], "XAAA*XBBB\t3\t***\t***\t***\t***");
    copy_text(fmc.departure_runway.ident, "OLD");
    copy_text(fmc.destination_runway.ident, "OLD");
    copy_text(fmc.sid_label, "OLD");
    copy_text(fmc.star_label, "OLD");
    recall_plan(0);
    EXPECT_STREQ(fmc.departure_runway.ident, "");
    EXPECT_STREQ(fmc.destination_runway.ident, "");
    EXPECT_STREQ(fmc.sid_label, "");
    EXPECT_STREQ(fmc.star_label, "");
    EXPECT_STREQ(fmc.route_ident[1], "WPT1");
}

TEST_F(PlanRecallTest, RecallInTheAirMeasuresEveryLegFromTheAircraft) {
    fmc.height_above_ground = 500.0;
    set_sim_value(VAR_ID_LATITUDE, 46.0 * LAT_UNITS_PER_DEGREE);
    set_sim_value(VAR_ID_LONGITUDE, 238.0 * LON_UNITS_PER_DEGREE);   // 122 west
    recall_plan(0);
    for (int j = 1; j <= 3; ++j)
        EXPECT_NEAR(fmc.route_dist[j], great_circle_nm(46.0, -122.0, fmc.route_lat[j], fmc.route_lon[j]),
                    NUDGED_NM_TOLERANCE) << j;
}

TEST_F(PlanRecallTest, RecallOfAnIndexWithoutPlanLeavesTheRouteEmpty) {
    recall_plan(5);
    EXPECT_EQ(fmc.route_count, 1);
    EXPECT_STREQ(fmc.route_ident[0], "");
    EXPECT_STREQ(fmc.route_ident[1], "");
    EXPECT_STREQ(fmc.departure_airport, "");
    EXPECT_EQ(fmc.current_page, 1);
}

// ---------------------------------------------------------------------------
// Removal

TEST_F(PlanLibraryTest, RemoveDeletesOnePlanAndListsAgain) {
    write_file(PLAN_LIBRARY_FILE, plan_text("A*B", 2) + plan_text("C*D", 3) + plan_text("E*F", 2));
    fmc.current_page = 13;

    remove_plan(1);

    EXPECT_EQ(read_file(PLAN_LIBRARY_FILE),
              plan_text("A*B", 2, " \t***\t***\t***\t***") + plan_text("E*F", 2, " \t***\t***\t***\t***"));
    EXPECT_EQ(listed_names(), (std::vector<std::string>{"A*B", "E*F"}));
    EXPECT_EQ(fmc.plans_mode, PLANS_REMOVE);
    EXPECT_EQ(fmc.current_page, 11);
    EXPECT_EQ(std::vector<int>(fmc.line_redraw_toggle, fmc.line_redraw_toggle + 6),
              std::vector<int>(6, 1));
    EXPECT_FALSE(fs::exists(PLAN_TEMP_FILE));

    // An index without a plan keeps every plan; the copies gain their blank.
    remove_plan(7);
    EXPECT_EQ(read_file(PLAN_LIBRARY_FILE),
              plan_text("A*B", 2, "  \t***\t***\t***\t***") + plan_text("E*F", 2, "  \t***\t***\t***\t***"));
}

// ---------------------------------------------------------------------------
// Damaged libraries and long use

TEST_F(PlanLibraryTest, DamagedLibraryIsReadWithoutOverrunOrHanging) {
    const std::string good = plan_text("GOOD*ONE", 2);
    struct Case { const char* what; std::string tail; };
    const Case cases[] = {
        {"count larger than the lines that follow", "LATE*PLAN\t40\t***\t***\t***\t***\nX\t1\t2\t0\n"},
        {"count word missing at the end", "LATE*PLAN"},
        {"header fields missing", "LATE*PLAN\t2\nX\t1\t2\t0\n"},
        {"name far too long", std::string(300, 'N') + "\t2\t***\n" + "X\t1\t2\t0\nY\t1\t2\t0\n"},
        {"line far too long", "LATE*PLAN\t2\t" + std::string(5000, 'R') + "\nX\t1\t2\t0\n" + std::string(3000, 'Y') + "\n"},
        {"count not a number", "LATE*PLAN\tmany\t***\nX\t1\t2\t0\n"},
        {"last line without line end", "LATE*PLAN\t2\t***\t***\t***\t***\nX\t1\t2\t0\nY\t1\t2\t0"},
        {"binary rubbish", std::string("\x01\xff\t\0\n\x80 \x7f", 9) + std::string(2000, '\xfe')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_gauge();
        write_file(PLAN_LIBRARY_FILE, good + c.tail);

        list_plans(PLANS_VIEW);
        ASSERT_GE(listed_names().size(), 1u);
        EXPECT_EQ(listed_names()[0], "GOOD*ONE");
        for (int k = 0; k < MAX_PLANS; ++k) EXPECT_LT(strlen(fmc.plan_names[k]), sizeof fmc.plan_names[k]);

        recall_plan(0);
        EXPECT_EQ(fmc.route_count, 1);
        EXPECT_STREQ(fmc.route_ident[0], "P0");
        EXPECT_STREQ(fmc.route_ident[1], "P1");

        recall_plan(1);   // whatever the damage holds, the route stays within its table
        EXPECT_GE(fmc.route_count, 1);
        EXPECT_LT(fmc.route_count, MAX_ROUTE_ENTRIES);

        // The library can still be rewritten, and the good plan survives it.
        store("AAAA", "BBBB");
        list_plans(PLANS_VIEW);
        EXPECT_EQ(listed_names()[0], "AAAA*BBBB");
        recall_plan(1);
        EXPECT_STREQ(fmc.route_ident[0], "P0");
        for (const std::string& line : lines_of(read_file(PLAN_LIBRARY_FILE)))
            EXPECT_LT(line.size(), 6000u);
    }
}

// Damage found by fuzzing the library: a rewrite must keep every plan that
// read back before, and the plan it stores must read back too.
TEST_F(PlanLibraryTest, RewritingADamagedLibraryKeepsEveryPlanAndTheNewOne) {
    const std::string good = plan_text("M*M", 2);
    struct Case { const char* what; std::string library; };
    const Case cases[] = {
        {"NUL bytes inside an entry line (zeros left by a crash)",
         std::string("A*A\t2\t***\nA0\t1\t2\t0\0\0\0\0\nA1\t1\t2\t0\n", 32) + good},
        {"NUL bytes before a plan's name", std::string("\0\0\0", 3) + good},
        {"last plan cut short by the end of the file, named before the new plan",
         good + "N*N\t40\t***\t***\t***\t***\nX\t1\t2\t0\n"},
    };
    auto index_of = [](const std::string& name) {
        list_plans(PLANS_VIEW);
        std::vector<std::string> names = listed_names();
        return static_cast<int>(std::find(names.begin(), names.end(), name) - names.begin());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_gauge();
        write_file(PLAN_LIBRARY_FILE, c.library);

        store("XAAA", "XBBB");
        ASSERT_STREQ(fmc.scratchpad, "");
        recall_plan(index_of("XAAA*XBBB"));
        EXPECT_EQ(fmc.route_count, 2);
        EXPECT_STREQ(fmc.route_ident[0], "XAAA");
        EXPECT_STREQ(fmc.route_ident[2], "XBBB");
        recall_plan(index_of("M*M"));
        EXPECT_EQ(fmc.route_count, 1);
        EXPECT_STREQ(fmc.route_ident[1], "P1");

        remove_plan(index_of("XAAA*XBBB"));
        recall_plan(index_of("M*M"));
        EXPECT_EQ(fmc.route_count, 1);
        EXPECT_STREQ(fmc.route_ident[1], "P1");
    }
    // Lines are copied byte for byte, NUL bytes included.
    write_file(PLAN_LIBRARY_FILE, cases[0].library);
    store("XAAA", "XBBB");
    EXPECT_NE(read_file(PLAN_LIBRARY_FILE).find(std::string("A0\t1\t2\t0\0\0\0\0\nA1\t", 16)), std::string::npos);
}

// The library is read in blocks of 64 KiB. A plan is shifted byte by byte
// across the end of the first block, so that the end falls into its name,
// its count, the rest of its header (CR LF ended), an entry line holding NUL
// bytes and every line end: each rewrite is still the library byte for byte
// with one blank added after every header's count, and the plan still recalls.
TEST_F(PlanLibraryTest, PlansAcrossTheReadBlockEndAreCopiedAndRecalledWhole) {
    constexpr size_t READ_BLOCK = 64 * 1024;
    const std::string mid_rest = "\t16L\t***\tSID1\t***\r\n";
    const char entries[] = "P0\t1.000000\t2.000000\t0\nP1\t1.500000\t2.500000\t0\0\0\0\nP2\t3.000000\t4.000000\t9000\n";
    const std::string mid_entries(entries, sizeof entries - 1);
    const std::string mid = "M*MID\t3" + mid_rest + mid_entries;
    const std::string end = plan_text("Z*END", 2);
    for (size_t shift = 0; shift <= mid.size(); ++shift) {
        SCOPED_TRACE(shift);
        // One filler plan whose single entry line (longer than a line piece)
        // ends the library's first READ_BLOCK - shift bytes.
        const std::string fill_header = "A*FILL\t1\t***\t***\t***\t***\n";
        const std::string fill = fill_header + std::string(READ_BLOCK - shift - fill_header.size() - 1, 'F') + "\n";
        ASSERT_EQ(fill.size(), READ_BLOCK - shift);
        write_file(PLAN_LIBRARY_FILE, fill + mid + end);

        remove_plan(99);   // no such plan: every plan is copied
        std::string expected = fill + "M*MID\t3 " + mid_rest + mid_entries + end;
        expected.insert(std::string("A*FILL\t1").size(), " ");
        expected.insert(expected.size() - end.size() + std::string("Z*END\t2").size(), " ");
        ASSERT_EQ(read_file(PLAN_LIBRARY_FILE), expected);
        EXPECT_EQ(listed_names(), (std::vector<std::string>{"A*FILL", "M*MID", "Z*END"}));

        recall_plan(1);
        ASSERT_EQ(fmc.route_count, 2);
        EXPECT_STREQ(fmc.route_ident[1], "P1");
        EXPECT_EQ(fmc.route_lat[1], 1.5);
        EXPECT_EQ(fmc.route_lon[2], 4.0);
        EXPECT_EQ(fmc.route_alt[2], 9000);
        EXPECT_STREQ(fmc.departure_runway.ident, "16L");
        EXPECT_STREQ(fmc.sid_label, "SID1");
        EXPECT_STREQ(fmc.star_label, "");
    }
}

TEST_F(PlanLibraryTest, TwoThousandStoresKeepEveryPlanReadable) {
    const char* airports[] = {"XAAA", "XMMM", "XZZZ", "XBBB"};
    constexpr int STORES = 2000;
    for (int s = 0; s < STORES; ++s) {
        store(airports[s % 4], airports[(s / 4) % 4], {});
        ASSERT_STREQ(fmc.scratchpad, "") << "store " << s;
    }
    const std::vector<std::string> lines = lines_of(read_file(PLAN_LIBRARY_FILE));
    ASSERT_EQ(lines.size(), 3u * STORES);
    for (size_t i = 0; i < lines.size(); i += 3) {
        ASSERT_LT(lines[i].size(), 250u) << "header " << i / 3;
        EXPECT_NE(lines[i].find("*X"), std::string::npos) << lines[i];
        EXPECT_NE(lines[i].find("\t2"), std::string::npos) << lines[i];
    }
    for (int index : {0, 59, 1000, STORES - 1}) {
        SCOPED_TRACE(index);
        recall_plan(index);
        EXPECT_EQ(fmc.route_count, 1);
        EXPECT_NE(fmc.route_ident[0][0], '\0');
        EXPECT_NE(fmc.route_ident[1][0], '\0');
    }
    list_plans(PLANS_VIEW);
    EXPECT_EQ(fmc.plans_overflow, 1);
}

// A child process stores plans in a loop and is killed at random moments.
// Whatever the moment, the library afterwards is exactly the library after
// some whole number of stores: never a half-written one.
TEST_F(PlanLibraryTest, StoreKilledAtAnyMomentLeavesOldOrNewLibrary) {
    // A library of some size, so that a rewrite takes long enough for the
    // kills to land in each of its phases.
    std::string initial;
    for (int p = 0; p < 300; ++p) initial += plan_text("P" + std::to_string(1000 + p) + "*X", 3);
    make_route("XDDD", "XBBB", {"W1", "W2"});
    const size_t plan_lines = static_cast<size_t>(fmc.route_count) + 2;
    const size_t initial_lines = lines_of(initial).size();

    // Kill moments spread over a few store durations.
    write_file(PLAN_LIBRARY_FILE, initial);
    auto started = std::chrono::steady_clock::now();
    store_plan();
    auto store_us = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now() - started).count();

    std::mt19937 rng(20261212);
    std::uniform_int_distribution<long> delay_us(0, 4 * store_us + 500);
    constexpr int ROUNDS = 30;
    constexpr int MAX_CHILD_STORES = 300;
    int killed_with_temp_left = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        SCOPED_TRACE(round);
        write_file(PLAN_LIBRARY_FILE, initial);
        fs::remove(PLAN_TEMP_FILE);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int s = 0; s < MAX_CHILD_STORES; ++s) store_plan();
            _exit(0);
        }
        usleep(static_cast<useconds_t>(delay_us(rng)));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        if (fs::exists(PLAN_TEMP_FILE)) ++killed_with_temp_left;

        const std::string after = read_file(PLAN_LIBRARY_FILE);
        const size_t added_lines = lines_of(after).size() - initial_lines;
        ASSERT_EQ(added_lines % plan_lines, 0u) << "a partly written plan";
        const size_t stores = added_lines / plan_lines;

        // The same number of stores, replayed from the same start elsewhere.
        fs::create_directory("replay");
        fs::current_path("replay");
        write_file(PLAN_LIBRARY_FILE, initial);
        for (size_t s = 0; s < stores; ++s) store_plan();
        const std::string expected = read_file(PLAN_LIBRARY_FILE);
        fs::current_path("..");
        fs::remove_all("replay");
        ASSERT_EQ(after, expected) << "after " << stores << " whole stores";
    }
    // Not a requirement, only a sign the kills also landed inside rewrites.
    RecordProperty("killed_with_temp_left", killed_with_temp_left);
}

} // namespace
