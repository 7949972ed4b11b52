// PROGRESS: the lines, the fuel figure in the redraw key of FROM's data line,
// and UPDATE (6R), which refreshes the times from the clock, keeps the ATA and
// reports the key as refused; with the active entry in mid-route, at the
// destination, beyond it, and beyond the end of the route table.
//
// Expected times are worked out by hand from the clock and the leg times.
#include "page_fixture.h"

#include <cstdio>
#include <vector>

using namespace page_test;

namespace {

const std::string BLANK_27(27, ' ');

std::string data(int line) { return page_line(progress_page_text, line, LINE_DATA).text; }

// A screen line of the gauge with a buffer of its own, drawn through the
// screen's callback so the redraw key is the one the host sees.
class ScreenLine {
public:
    ScreenLine(int line, LineKind kind) : element_(screen_elements[2 * line - 1 + kind]), line_(line), kind_(kind) {
        memset(buffer_, 0, sizeof buffer_);
        element_.text = buffer_;
    }
    double key() { return pair_line(&element_, line_, kind_); }

private:
    host::StringElement element_;
    int line_;
    LineKind kind_;
    char buffer_[64];
};

// Route entries 0..n-1 named by `idents`, with the leg times (hhmm) of each.
void set_route_legs(const std::vector<const char*>& idents, const std::vector<int>& leg_times) {
    for (size_t i = 0; i < idents.size(); ++i) {
        copy_text(fmc.route_ident[i], idents[i]);
        fmc.route_leg_time[i] = leg_times[i];
    }
    fmc.route_count = static_cast<int>(idents.size()) - 1;
    copy_text(fmc.destination_airport, idents.back());
}

class ProgressPage : public testing::Test {
protected:
    void SetUp() override {
        reset_gauge();
        fmc.current_page = PAGE_PROGRESS;
    }
};

TEST_F(ProgressPage, LinesShowTheProgressTexts) {
    copy_text(fmc.progress_from, "SD|WPA");
    copy_text(fmc.progress_ata, "1230z");
    copy_text(fmc.fuel_text, "12345");
    copy_text(fmc.progress_to, "SD|WPB");
    copy_text(fmc.progress_to_eta, "0010z");
    copy_text(fmc.progress_next, "WPC");
    copy_text(fmc.progress_next_eta, "0055z");
    copy_text(fmc.destination_airport, "XDST");
    copy_text(fmc.progress_dest_eta, "0125z");
    const struct {
        int line;
        std::string label, data;
    } cases[] = {
        {1, "FROM        ATA        FUEL", "SD|WPA     1230z      12345"},
        {2, "TO          ETA            ", "SD|WPB     0010z"},
        {3, "NEXT        ETA            ", "WPC        0055z"},
        {4, "DEST        ETA            ", "XDST       0125z"},
        {5, BLANK_27,                      BLANK_27},
        {6, "                     UPDATE", "                       --->"},
    };
    for (const auto& c : cases) {
        PageLine label = page_line(progress_page_text, c.line, LINE_LABEL);
        PageLine data_line = page_line(progress_page_text, c.line, LINE_DATA);
        EXPECT_TRUE(label.written && data_line.written) << c.line;
        EXPECT_EQ(label.text, c.label) << c.line;
        EXPECT_EQ(data_line.text, c.data) << c.line;
    }
}

// Identifiers of 26 characters push FROM and TO past the screen: cut at 27.
TEST_F(ProgressPage, LongIdentifiersAreCutAtTheLineEnd) {
    const char* long_ident = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    copy_text(fmc.progress_from, long_ident);
    copy_text(fmc.progress_ata, "1230z");
    copy_text(fmc.fuel_text, "12345");
    copy_text(fmc.progress_to, long_ident);
    copy_text(fmc.progress_to_eta, "0010z");
    copy_text(fmc.destination_airport, "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDE");   // 31, the field's most
    for (int line = 1; line <= 4; ++line) EXPECT_FALSE(page_line(progress_page_text, line, LINE_DATA).overrun);
    EXPECT_EQ(data(1), std::string(long_ident) + "1");
    EXPECT_EQ(data(2), std::string(long_ident) + "0");
    EXPECT_EQ(data(4), "ABCDEFGHIJKLMNOPQRSTUVWXYZA");
}

// The fuel quantities redraw FROM's data line as they change; nothing else
// on the page follows them.
TEST_F(ProgressPage, FuelQuantitiesDriveTheRedrawKeyOfFromsDataLine) {
    ScreenLine from_data(1, LINE_DATA), from_label(1, LINE_LABEL), to_data(2, LINE_DATA);
    const double page_key = PAGE_PROGRESS;
    EXPECT_EQ(from_data.key(), page_key);

    sim_vars[VAR_FUEL_1].value = 100.0;
    sim_vars[VAR_FUEL_2].value = 200.0;
    sim_vars[VAR_FUEL_3].value = 50.5;
    sim_vars[VAR_FUEL_FACTOR].value = 6.7;   // the weight factor is not part of the key
    EXPECT_EQ(from_data.key(), page_key + 350.5);
    EXPECT_EQ(from_label.key(), page_key);
    EXPECT_EQ(to_data.key(), page_key);

    sim_vars[VAR_FUEL_3].value = 40.0;
    EXPECT_EQ(from_data.key(), page_key + 340.0);
    fmc.bright_mode = 1;
    fmc.line_redraw_toggle[0] = 1;
    EXPECT_EQ(from_data.key(), 1000.0 + 100.0 + page_key + 340.0);
}

TEST_F(ProgressPage, UpdateRefreshesTheTimesFromTheClock) {
    const struct {
        const char* what;
        std::vector<const char*> idents;
        std::vector<int> leg_times;   // hhmm, entry 0 has no leg
        int passed, chosen;           // passed_index, chosen_waypoint
        int hours, minutes;           // clock
        const char* from;
        const char* to;
        const char* to_eta;
        const char* next;
        const char* next_eta;
        const char* dest_eta;
    } cases[] = {
        {"mid-route over midnight", {"XDEP", "W1", "W2", "W3", "XDST"}, {0, 10, 20, 45, 30}, 1, 0, 23, 50,
         "W1", "W2", "0010z", "W3", "0055z", "0125z"},
        {"carry into the hour", {"XDEP", "W1", "XDST"}, {0, 30, 40}, 0, 0, 10, 45,
         "XDEP", "W1", "1115z", "XDST", "1155z", "1155z"},
        {"flying to the destination", {"XDEP", "W1", "XDST"}, {0, 15, 30}, 1, 0, 10, 45,
         "W1", "XDST", "1115z", "XDST", "1115z", "1115z"},
        {"destination passed", {"XDEP", "W1", "XDST"}, {0, 15, 30}, 2, 0, 7, 30,
         "XDST", "", "0730z", "", "0730z", "0730z"},
        {"a WPT choice ahead of the sequencing", {"XDEP", "W1", "W2", "W3", "W4", "W5", "XDST"},
         {0, 10, 10, 10, 10, 25, 5}, 2, 5, 12, 0, "W4", "W5", "1225z", "XDST", "1230z", "1230z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset_gauge();
        fmc.current_page = PAGE_PROGRESS;
        set_route_legs(c.idents, c.leg_times);
        fmc.passed_index = c.passed;
        fmc.chosen_waypoint = c.chosen;
        fmc.clock_hours = c.hours;
        fmc.clock_minutes = c.minutes;
        copy_text(fmc.progress_ata, "0800z");

        EXPECT_EQ(line_select(6, KEY_RIGHT), 0);
        EXPECT_STREQ(fmc.progress_from, c.from);
        EXPECT_STREQ(fmc.progress_ata, "0800z");
        EXPECT_STREQ(fmc.progress_to, c.to);
        EXPECT_STREQ(fmc.progress_to_eta, c.to_eta);
        EXPECT_STREQ(fmc.progress_next, c.next);
        EXPECT_STREQ(fmc.progress_next_eta, c.next_eta);
        EXPECT_STREQ(fmc.progress_dest_eta, c.dest_eta);
        // FROM, TO, NEXT and DEST are redrawn; the blank pair and UPDATE not.
        EXPECT_EQ((std::vector<int>(fmc.line_redraw_toggle, fmc.line_redraw_toggle + LINE_PAIRS)),
                  (std::vector<int>{1, 1, 1, 1, 0, 0}));
    }
}

// With the destination at the end of the table and passed, the active entry
// lies beyond the table: it reads as an empty entry, and the entries behind
// the table's end in memory are never taken for route entries.
TEST_F(ProgressPage, UpdateBeyondAFullRouteTable) {
    std::vector<const char*> idents(MAX_ROUTE_ENTRIES, "WPT");
    idents.front() = "XDEP";
    idents.back() = "XDST";
    set_route_legs(idents, std::vector<int>(MAX_ROUTE_ENTRIES, 10));
    fmc.passed_index = fmc.route_count;   // 53
    for (auto& text : fmc.route_course_text) copy_text(text, "BEYOND");
    fmc.clock_hours = 18;
    fmc.clock_minutes = 5;

    EXPECT_EQ(line_select(6, KEY_RIGHT), 0);
    EXPECT_STREQ(fmc.progress_from, "XDST");
    EXPECT_STREQ(fmc.progress_to, "");
    EXPECT_STREQ(fmc.progress_next, "");
    EXPECT_STREQ(fmc.progress_to_eta, "1805z");
    EXPECT_STREQ(fmc.progress_next_eta, "1805z");
    EXPECT_STREQ(fmc.progress_dest_eta, "1805z");
    EXPECT_EQ(data(2), "           1805z");
}

TEST_F(ProgressPage, UpdateActsWhileTheRouteIsFlownAndNoOtherKeyActs) {
    set_route_legs({"XDEP", "W1", "XDST"}, {0, 15, 30});
    fmc.clock_hours = 9;
    fmc.route_active = 1;
    EXPECT_EQ(line_select(6, KEY_RIGHT), 0);
    EXPECT_STREQ(fmc.progress_to_eta, "0915z");

    fmc.route_active = 0;
    copy_text(fmc.scratchpad, "ABC");
    fmc.scratchpad_len = 3;
    auto before = snapshot();
    for (int line = 1; line <= LINE_PAIRS; ++line) {
        EXPECT_EQ(line_select(line, KEY_LEFT), 0) << line << "L";
        if (line != 6) {
            EXPECT_EQ(line_select(line, KEY_RIGHT), 0) << line << "R";
        }
    }
    EXPECT_TRUE(snapshot() == before);
}

} // namespace
