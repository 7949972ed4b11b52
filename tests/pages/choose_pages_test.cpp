// CHOOSE DESIRED POINT: an identifier typed on RTE LEGS with several records
// lists them, six a page; a left key picks one, which goes into the route at
// the position it was typed for, and the RTE LEGS page holding it returns.
#include "route_pages_support.h"

#include "fmc/route/route.h"

using namespace route_pages;

namespace {

constexpr double DEGREE_TOLERANCE = 1e-9;
const std::string BLANK(27, ' ');

class ChoosePages : public testing::Test {
protected:
    void SetUp() override { reset_gauge(); }
};

// Types `ident` and presses the left key beside route entry `entry`.
void type_before_entry(const char* ident, int entry) {
    fmc.current_page = PAGE_LEGS_FIRST + entry / LINE_PAIRS;
    type(ident);
    ASSERT_EQ(press(entry % LINE_PAIRS + 1, KEY_LEFT), 1);
}

TEST_F(ChoosePages, ThreeMatchesFillOnePageAndEmptyLinesDoNothing) {
    Databases db({"navdata.fmc"});
    set_numbered_route(3);
    type_before_entry("DUPE", 2);

    ASSERT_EQ(fmc.current_page, PAGE_CHOOSE_FIRST);
    EXPECT_STREQ(fmc.scratchpad, "");
    EXPECT_EQ(fmc.route_count, 4);   // nothing inserted yet
    const char* page_one[LINE_PAIRS] = {"DUPE  first                ", "DUPE  second               ",
                                        "DUPE  third                ", BLANK.c_str(), BLANK.c_str(),
                                        BLANK.c_str()};
    for (int line = 1; line <= LINE_PAIRS; ++line) {
        EXPECT_EQ(shown(line, LINE_LABEL), BLANK) << line;
        EXPECT_EQ(shown(line, LINE_DATA), page_one[line - 1]) << line;
    }

    // Keys beside empty lines: the key reports 1, nothing changes.
    std::vector<unsigned char> before = snapshot();
    EXPECT_EQ(press(4, KEY_LEFT), 1);
    EXPECT_EQ(press(1, KEY_RIGHT), 0);
    EXPECT_TRUE(snapshot() == before);
    ASSERT_EQ(next_key(0, 0), 1);
    for (int line = 1; line <= LINE_PAIRS; ++line) {
        EXPECT_EQ(shown(line, LINE_DATA), BLANK) << line;
        EXPECT_EQ(press(line, KEY_LEFT), 1);
    }
    EXPECT_EQ(fmc.current_page, PAGE_CHOOSE_LAST);
    EXPECT_EQ(fmc.route_count, 4);

    // The pick takes the listed position; the file is not read again.
    std::filesystem::remove("navdata.fmc");
    ASSERT_EQ(prev_key(0, 0), 1);
    EXPECT_EQ(press(2, KEY_LEFT), 1);
    EXPECT_EQ(fmc.current_page, PAGE_LEGS_FIRST);
    EXPECT_EQ(route_idents(), (std::vector<std::string>{"XDEP", "W1", "DUPE", "W2", "W3", "XDST"}));
    EXPECT_NEAR(fmc.route_lat[2], dm('N', 46, 30), DEGREE_TOLERANCE);
    EXPECT_NEAR(fmc.route_lon[2], dm('W', 121, 30), DEGREE_TOLERANCE);
    EXPECT_EQ(shown(3, LINE_DATA), "DUPE                  10000");
    EXPECT_EQ(shown(3, LINE_LABEL),
              expected_leg_label(fmc.route_lat[1], fmc.route_lon[1], fmc.route_lat[2], fmc.route_lon[2]));
}

TEST_F(ChoosePages, PicksOfSevenMatchesAndThePageTheyReturnTo) {
    struct Case {
        int insert_at;        // route entry the identifier is typed for
        int pick_page;        // 7 or 8
        int pick_line;
        const char* picked;   // description of the inserted record, null: nothing happens
        int page_after;
    };
    const Case cases[] = {
        //  entry  page  line  picked   page after
        {7,  7, 4, "four",  22},   // RTE LEGS 2/9 holds entries 6..11
        {8,  7, 1, "one",   22},
        {7,  8, 1, "seven", 22},   // the seventh match, first line of page 2/2
        {7,  8, 2, nullptr, 8},    // past the last match
        {12, 7, 6, "six",   23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "entry " << c.insert_at << " page " << c.pick_page << " "
                                        << c.pick_line << "L");
        reset_gauge();
        Databases db({"navdata.fmc"});
        set_numbered_route(14);
        std::vector<std::string> route = route_idents();
        type_before_entry("SEVEN", c.insert_at);
        ASSERT_EQ(fmc.current_page, PAGE_CHOOSE_FIRST);
        EXPECT_EQ(shown(6, LINE_DATA), "SEVEN six                  ");
        fmc.current_page = c.pick_page;
        if (c.pick_page == PAGE_CHOOSE_LAST) {
            EXPECT_EQ(shown(1, LINE_DATA), "SEVEN seven                ");
        }

        EXPECT_EQ(press(c.pick_line, KEY_LEFT), 1);
        EXPECT_EQ(fmc.current_page, c.page_after);
        if (c.picked == nullptr) {
            EXPECT_EQ(route_idents(), route);
            continue;
        }
        route.insert(route.begin() + c.insert_at, "SEVEN");
        EXPECT_EQ(route_idents(), route);
        int row = (c.pick_page - PAGE_CHOOSE_FIRST) * LINE_PAIRS + c.pick_line - 1;
        EXPECT_STREQ(fmc.dup_desc[row], c.picked);
        EXPECT_NEAR(fmc.route_lat[c.insert_at], dm('N', 46, row + 1), DEGREE_TOLERANCE);
        EXPECT_NEAR(fmc.route_lon[c.insert_at], dm('W', 122, row + 1), DEGREE_TOLERANCE);
    }
}

} // namespace
