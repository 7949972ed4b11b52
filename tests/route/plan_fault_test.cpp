// Flight-plan library rewrites that fail part-way. This build of the library
// counts its file operations (opening the temporary file, every line
// written, flush, sync, close, replace) and fails the chosen one; every
// possible failure point is tried in turn.
#include "fmc/route/plan_library.h"

#include "fmc/cdu/messages.h"
#include "fmc/frame/fmc_state.h"
#include "route_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace fs = std::filesystem;

namespace {

// Operations of a rewrite besides writing its lines: open, flush, sync,
// close, replace.
constexpr int STEPS_BESIDES_LINES = 5;

const std::string LIBRARY =
    "XAAA*XBBB\t3\t16L\t***\t***\t***\nXAAA\t1.000000\t2.000000\t0\nW1\t1.500000\t2.500000\t10000\n"
    "XBBB\t3.000000\t4.000000\t10000\n"
    "XCCC*XDDD\t2 \t***\t***\t***\t***\nXCCC\t5.000000\t6.000000\t0\nXDDD\t7.000000\t8.000000\t10000\n";

int line_count(const std::string& text) {
    int n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

// Runs `operation` with a failure at every step from 1 on, until a run gets
// through without meeting its failure. Every failing run must report "FILE
// NOT FOUND" on the ROUTE page and leave the library exactly as it was, with
// no temporary file. Returns the number of the first step that was never
// reached, that is the count of steps of a whole rewrite plus one.
template <typename Operation>
int fail_every_step(Operation operation) {
    int step = 1;
    for (;; ++step) {
        SCOPED_TRACE(testing::Message() << "failing step " << step);
        plan_fault_at_step = step;
        fmc.scratchpad[0] = '\0';
        fmc.current_page = 10;
        operation();
        plan_fault_at_step = 0;
        if (strcmp(fmc.scratchpad, MSG_FILE_NOT_FOUND) != 0) break;
        EXPECT_EQ(fmc.current_page, 1);
        EXPECT_EQ(read_file(PLAN_LIBRARY_FILE), LIBRARY);
        EXPECT_FALSE(fs::exists(PLAN_TEMP_FILE));
        if (step > 200) {
            ADD_FAILURE() << "the rewrite never completes";
            break;
        }
    }
    return step;
}

TEST(PlanLibraryFaults, StoreFailingAtAnyStepLeavesTheLibraryAsItWas) {
    TempWorkDir dir;
    reset_gauge();
    write_file(PLAN_LIBRARY_FILE, LIBRARY);
    set_route({{"XBBB", 1.0, 1.0, 0}, {"XCCC", 2.0, 2.0, 10000}});

    int first_unreached = fail_every_step([] { store_plan(); });

    // The run past the last step stored the plan, and every line written was
    // a step of its own: a write failure part-way was among the runs.
    const std::string stored = read_file(PLAN_LIBRARY_FILE);
    EXPECT_NE(stored.find("XBBB*XCCC\t2\t"), std::string::npos);
    EXPECT_EQ(first_unreached - 1, line_count(stored) + STEPS_BESIDES_LINES);
    EXPECT_FALSE(fs::exists(PLAN_TEMP_FILE));
}

TEST(PlanLibraryFaults, RemoveFailingAtAnyStepLeavesTheLibraryAsItWas) {
    TempWorkDir dir;
    reset_gauge();
    write_file(PLAN_LIBRARY_FILE, LIBRARY);

    int first_unreached = fail_every_step([] { remove_plan(0); });

    const std::string left = read_file(PLAN_LIBRARY_FILE);
    EXPECT_EQ(left, "XCCC*XDDD\t2  \t***\t***\t***\t***\nXCCC\t5.000000\t6.000000\t0\n"
                    "XDDD\t7.000000\t8.000000\t10000\n");
    EXPECT_EQ(first_unreached - 1, line_count(left) + STEPS_BESIDES_LINES);
    EXPECT_STREQ(fmc.plan_names[0], "XCCC*XDDD");
}

} // namespace
