// RUNWAYS 1/3..3/3: the departure list against the left edge, the destination
// list mirrored against the right edge, and the pick through the line-select
// keys, including the unshown slot 15 under 4L/4R on 3/3.
#include "page_fixture.h"

#include <cstdio>
#include <vector>

using namespace page_test;

namespace {

constexpr int PAGE_1 = PAGE_RUNWAYS_FIRST, PAGE_2 = PAGE_RUNWAYS_FIRST + 1, PAGE_3 = PAGE_RUNWAYS_LAST;
constexpr int DEPARTURE = 0, DESTINATION = 1;

const std::string BLANK_27(27, ' ');
const std::string BLANK_18(18, ' ');   // a departure line of empty fields

struct Runway {
    const char* ident;
    const char* length;
    const char* frequency;
};

void set_runways(RunwayRecord* list, int& last, const std::vector<Runway>& runways) {
    for (int i = 0; i < MAX_RUNWAYS; ++i)
        for (auto& field : list[i].field) clear_text(field);
    int row = 0;
    for (const Runway& r : runways) {
        copy_text(list[row].field[0], r.ident);
        copy_text(list[row].field[1], r.length);
        copy_text(list[row].field[2], "ww");
        copy_text(list[row].field[3], r.frequency);
        ++row;
    }
    last = row - 1;
}

// Every slot filled, named after its list and slot ("D00".."D15",
// "A00".."A15"), so a pick shows which slot it took.
void fill_every_slot() {
    std::vector<Runway> dep, dst;
    static char names[2][MAX_RUNWAYS][8];
    for (int i = 0; i < MAX_RUNWAYS; ++i) {
        snprintf(names[0][i], sizeof names[0][i], "D%02d", i);
        snprintf(names[1][i], sizeof names[1][i], "A%02d", i);
        dep.push_back({names[0][i], "9000", "119.90"});
        dst.push_back({names[1][i], "8000", "121.10"});
    }
    set_runways(fmc.departure_runways, fmc.departure_runway_last, dep);
    set_runways(fmc.destination_runways, fmc.destination_runway_last, dst);
}

std::string data_line(int page, int line) {
    fmc.current_page = page;
    PageLine l = page_line(runways_page_text, line, LINE_DATA);
    EXPECT_TRUE(l.written);
    EXPECT_FALSE(l.overrun);
    return l.text;
}

class RunwaysPages : public testing::Test {
protected:
    void SetUp() override {
        reset_gauge();
        set_two_airport_route();
    }
};

TEST_F(RunwaysPages, DepartureListFromTheLeftEdgeSixToAPage) {
    set_runways(fmc.departure_runways, fmc.departure_runway_last,
                {{"16L", "11901", "119.90"}, {"16C", "9426", "120.95"}, {"16R", "8500", "119.90"},
                 {"34L", "11901", "120.95"}, {"34C", "9426", "119.90"}, {"34R", "8500", "120.95"},
                 {"01", "5000", "118.30"}});
    fmc.runway_side = DEPARTURE;
    const struct {
        int page, line;
        std::string text;
    } cases[] = {
        //  page    line  data line
        {PAGE_1, 1, "16L  11901  119.90"},
        {PAGE_1, 2, "16C   9426  120.95"},
        {PAGE_1, 6, "34R   8500  120.95"},
        {PAGE_2, 1, "01    5000  118.30"},   // the seventh runway opens 2/3
        {PAGE_2, 2, BLANK_18},
        {PAGE_2, 6, BLANK_18},
        {PAGE_3, 1, BLANK_18},
        {PAGE_3, 3, BLANK_18},
        {PAGE_3, 4, BLANK_27},                // 3/3 shows nothing below its third pair
        {PAGE_3, 6, BLANK_27},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(data_line(c.page, c.line), c.text) << "page " << c.page << " line " << c.line;
        PageLine label = page_line(runways_page_text, c.line, LINE_LABEL);
        EXPECT_EQ(label.text, BLANK_27) << "page " << c.page << " line " << c.line;
    }
}

TEST_F(RunwaysPages, DestinationListMirroredAgainstTheRightEdge) {
    set_runways(fmc.destination_runways, fmc.destination_runway_last,
                {{"10R", "11000", "118.70"}, {"28L", "9000", "121.10"}, {"3", "800", "122.8"}});
    // The departure list must not leak into the destination pages.
    set_runways(fmc.departure_runways, fmc.departure_runway_last, {{"16L", "11901", "119.90"}});
    fmc.runway_side = DESTINATION;
    EXPECT_EQ(data_line(PAGE_1, 1), "         118.70  11000  10R");
    EXPECT_EQ(data_line(PAGE_1, 2), "         121.10   9000  28L");
    EXPECT_EQ(data_line(PAGE_1, 3), "          122.8    800    3");
    EXPECT_EQ(data_line(PAGE_1, 4), BLANK_27);
    EXPECT_EQ(data_line(PAGE_3, 1), BLANK_27);
    EXPECT_EQ(data_line(PAGE_3, 5), BLANK_27);
}

TEST_F(RunwaysPages, KeysPickTheSlotBesideThemOnTheListsSide) {
    fill_every_slot();
    const struct {
        int side, page, line;
        KeySide key;
        const char* picked;   // identifier chosen, null: refused
    } cases[] = {
        //  list         page    line  key        picked
        {DEPARTURE,   PAGE_1, 1, KEY_LEFT,  "D00"},
        {DEPARTURE,   PAGE_2, 4, KEY_LEFT,  "D09"},
        {DEPARTURE,   PAGE_2, 6, KEY_LEFT,  "D11"},
        {DEPARTURE,   PAGE_3, 3, KEY_LEFT,  "D14"},
        {DEPARTURE,   PAGE_3, 4, KEY_LEFT,  "D15"},   // the slot no line shows
        {DEPARTURE,   PAGE_3, 5, KEY_LEFT,  nullptr},
        {DEPARTURE,   PAGE_3, 6, KEY_LEFT,  nullptr},
        {DEPARTURE,   PAGE_1, 1, KEY_RIGHT, nullptr}, // other side of the list
        {DEPARTURE,   PAGE_3, 4, KEY_RIGHT, nullptr},
        {DESTINATION, PAGE_1, 2, KEY_RIGHT, "A01"},
        {DESTINATION, PAGE_2, 6, KEY_RIGHT, "A11"},
        {DESTINATION, PAGE_3, 4, KEY_RIGHT, "A15"},
        {DESTINATION, PAGE_3, 5, KEY_RIGHT, nullptr},
        {DESTINATION, PAGE_3, 6, KEY_RIGHT, nullptr},
        {DESTINATION, PAGE_2, 2, KEY_LEFT,  nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "list " << c.side << " page " << c.page << " line " << c.line
                                        << (c.key == KEY_LEFT ? "L" : "R"));
        fmc_reset_state();
        fill_every_slot();
        fmc.runway_side = c.side;
        fmc.current_page = c.page;
        auto before = snapshot();

        int result = line_select(c.line, c.key);
        if (c.picked == nullptr) {
            EXPECT_EQ(result, 0);
            EXPECT_TRUE(snapshot() == before) << "a refused key changed the state";
            continue;
        }
        EXPECT_EQ(result, 1);
        EXPECT_EQ(fmc.current_page, PAGE_ROUTE);
        const ChosenRunway& chosen = c.side == DEPARTURE ? fmc.departure_runway : fmc.destination_runway;
        const ChosenRunway& other = c.side == DEPARTURE ? fmc.destination_runway : fmc.departure_runway;
        EXPECT_STREQ(chosen.ident, c.picked);
        EXPECT_STREQ(chosen.length, c.side == DEPARTURE ? "9000" : "8000");
        EXPECT_STREQ(chosen.frequency, c.side == DEPARTURE ? "119.90" : "121.10");
        EXPECT_STREQ(other.ident, "");
    }
}

// The pick fills the side's runway and shows ROUTE; the route, the labels,
// the other runway and the line toggles stay exactly as they were.
TEST_F(RunwaysPages, PickTouchesOnlyTheChosenRunwayAndThePage) {
    fill_every_slot();
    copy_text(fmc.destination_runway.ident, "28L");
    copy_text(fmc.departure_runway.ident, "OLD");
    copy_text(fmc.departure_runway.length, "123456");
    copy_text(fmc.sid_label, "HAROB6.ALPSE");
    fmc.runway_side = DEPARTURE;
    fmc.current_page = PAGE_2;

    FmcState expected;
    memcpy(&expected, &fmc, sizeof fmc);
    copy_text(expected.departure_runway.ident, "D09");
    copy_text(expected.departure_runway.length, "9000");
    copy_text(expected.departure_runway.frequency, "119.90");
    expected.current_page = PAGE_ROUTE;

    EXPECT_EQ(line_select(4, KEY_LEFT), 1);
    EXPECT_EQ(memcmp(&expected, &fmc, sizeof fmc), 0);
}

TEST_F(RunwaysPages, AirportWithoutRunwaysShowsBlankPagesAndRefusesEveryKey) {
    set_runways(fmc.departure_runways, fmc.departure_runway_last, {});
    set_runways(fmc.destination_runways, fmc.destination_runway_last, {});
    for (int side : {DEPARTURE, DESTINATION}) {
        fmc.runway_side = side;
        for (int page = PAGE_1; page <= PAGE_3; ++page) {
            for (int line = 1; line <= LINE_PAIRS; ++line) {
                std::string text = data_line(page, line);
                EXPECT_EQ(text.find_first_not_of(' '), std::string::npos) << page << "/" << line;
                auto before = snapshot();
                EXPECT_EQ(line_select(line, KEY_LEFT), 0);
                EXPECT_EQ(line_select(line, KEY_RIGHT), 0);
                EXPECT_TRUE(snapshot() == before);
            }
        }
    }
}

TEST_F(RunwaysPages, ActiveRouteRefusesAFilledSlot) {
    fill_every_slot();
    fmc.runway_side = DEPARTURE;
    fmc.current_page = PAGE_1;
    fmc.route_active = 1;
    auto before = snapshot();
    EXPECT_EQ(line_select(1, KEY_LEFT), 0);
    EXPECT_TRUE(snapshot() == before);
}

// Runway words may hold 26 characters; the line is cut at the screen's 27.
TEST_F(RunwaysPages, LongWordsAreCutAtTheLineEnd) {
    const char* long_word = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    set_runways(fmc.departure_runways, fmc.departure_runway_last, {{long_word, long_word, long_word}});
    set_runways(fmc.destination_runways, fmc.destination_runway_last, {{long_word, long_word, long_word}});
    fmc.runway_side = DEPARTURE;
    EXPECT_EQ(data_line(PAGE_1, 1), std::string(long_word) + " ");
    fmc.runway_side = DESTINATION;
    EXPECT_EQ(data_line(PAGE_1, 1), std::string(9, ' ') + "ABCDEFGHIJKLMNOPQR");
}

} // namespace
