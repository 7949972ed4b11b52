// The screen lines: titles, colours in both brightness modes, redraw keys,
// the scratchpad line and the mini-strip lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fmc/cdu/cdu.h"
#include "fmc/frame/binding.h"
#include "fmc/frame/fmc_state.h"
#include "fmc/frame/text.h"

using host::StringElement;

namespace {

// Colour words as the screen shows them: {dim, bright}.
struct Pair {
    uint32_t dim, bright;
};
constexpr Pair CYAN{0x808000, 0xffff00};
constexpr Pair WHITE{0xc3c3c3, 0xffffff};
constexpr Pair MAGENTA{0x800080, 0xff00ff};
constexpr Pair GREEN{0x008000, 0x00ff00};

constexpr char GUARD = '#';
constexpr int GUARD_BYTES = 8;

// One screen line as the host holds it: a copy of the element with a text
// buffer of exactly max chars + 2 bytes, followed by guard bytes.
class HostLine {
public:
    explicit HostLine(int child) : element_(screen_elements[child - 1]) {
        memset(storage_, GUARD, sizeof storage_);
        size_ = static_cast<size_t>(element_.max_chars) + 2;
        memset(storage_, 0, size_);
        element_.text = storage_;
    }
    double draw() { return element_.callback(&element_); }
    std::string text() const { return std::string(storage_, strnlen(storage_, size_)); }
    uint32_t colour() const { return element_.foreground; }
    void fill(const char* text) { copy_text(storage_, size_, text); }
    bool guard_intact() const {
        for (size_t i = size_; i < size_ + GUARD_BYTES; ++i)
            if (storage_[i] != GUARD) return false;
        return true;
    }

private:
    StringElement element_;
    char storage_[64];
    size_t size_;
};

class Screen : public testing::Test {
protected:
    void SetUp() override { fmc_reset_state(); }
};

struct TitleCase {
    int page;
    int runway_side;
    int plans_mode;
    int procedure_side;
    const char* title;
};

TEST_F(Screen, TitleOfEveryPage) {
    const TitleCase cases[] = {
        //  page side mode proc  title
        {1, 0, 0, 0, "           ROUTE           "},
        {2, 0, 0, 0, "  DEPARTURE RUNWAYS - 1/3"},
        {4, 0, 0, 0, "  DEPARTURE RUNWAYS - 3/3"},
        {3, 1, 0, 0, " DESTINATION RUNWAYS - 2/3"},
        {5, 0, 0, 0, "          PROGRESS         "},
        {6, 0, 0, 0, "          POS REF          "},
        {7, 0, 0, 0, "CHOOSE DESIRED POINT -- 1/2"},
        {8, 0, 0, 0, "CHOOSE DESIRED POINT -- 2/2"},
        {10, 0, 0, 0, "       FLIGHT PLANS        "},
        {11, 0, 1, 0, "FLIGHT PLANS -  VIEW  - 1/5"},
        {13, 0, 2, 0, "FLIGHT PLANS - RECALL - 3/5"},
        {15, 0, 3, 0, "FLIGHT PLANS - REMOVE - 5/5"},
        {21, 0, 0, 0, "        RTE LEGS 1/9       "},
        {29, 0, 0, 0, "        RTE LEGS 9/9       "},
        {31, 0, 0, 1, "   DEPARTURE SIDs - 1/8"},
        {36, 0, 0, 1, "   DEPARTURE SIDs - 6/8"},
        {38, 0, 0, 2, "  DESTINATION STARs - 8/8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("page " + std::to_string(c.page));
        fmc.current_page = c.page;
        fmc.runway_side = c.runway_side;
        fmc.plans_mode = c.plans_mode;
        fmc.procedure_side = c.procedure_side;
        for (int bright : {0, 1}) {
            fmc.bright_mode = bright;
            HostLine title(CHILD_TITLE);
            EXPECT_EQ(title.draw(), 100.0 * bright + c.page);
            EXPECT_EQ(title.text(), c.title);
            EXPECT_EQ(title.colour(), bright ? CYAN.bright : CYAN.dim);
        }
    }
}

TEST_F(Screen, PagesWithoutAnyTextLeaveTheLineAsItWas) {
    for (int page : {9, 16, 20, 30, 39}) {
        fmc.current_page = page;
        HostLine title(CHILD_TITLE);
        title.fill("OLD");
        EXPECT_EQ(title.draw(), page);
        EXPECT_EQ(title.text(), "OLD");
        HostLine data(3);
        data.fill("OLD DATA");
        data.draw();
        EXPECT_EQ(data.text(), "OLD DATA");
    }
}

struct ColourCase {
    int page;
    int child;      // element: 2k label, 2k + 1 data of line pair k
    Pair colour;
};

TEST_F(Screen, LineColoursByPageInBothBrightnessModes) {
    const ColourCase cases[] = {
        // Ordinary pages: labels cyan, data white.
        {1, 2, CYAN}, {1, 3, WHITE}, {1, 4, CYAN}, {1, 5, WHITE}, {1, 6, CYAN}, {1, 7, WHITE},
        {1, 8, CYAN}, {1, 9, WHITE}, {1, 10, CYAN}, {1, 11, WHITE}, {1, 12, CYAN}, {1, 13, WHITE},
        {21, 4, CYAN}, {6, 5, WHITE},
        // PROGRESS: the active waypoint's pair in magenta.
        {5, 2, CYAN}, {5, 3, WHITE}, {5, 4, MAGENTA}, {5, 5, MAGENTA}, {5, 8, CYAN}, {5, 9, WHITE},
        // SIDs/STARs: pairs alternate cyan and white.
        {31, 2, CYAN}, {31, 3, CYAN}, {31, 4, WHITE}, {31, 5, WHITE}, {38, 6, CYAN}, {38, 7, CYAN},
        {31, 8, WHITE}, {31, 9, WHITE}, {31, 10, CYAN}, {31, 11, CYAN}, {31, 12, WHITE}, {31, 13, WHITE},
        // Scratchpad and strip lines: green everywhere.
        {1, 14, GREEN}, {31, 14, GREEN}, {5, 15, GREEN}, {6, 16, GREEN},
    };
    for (const auto& c : cases) {
        fmc.current_page = c.page;
        for (int bright : {0, 1}) {
            fmc.bright_mode = bright;
            HostLine line(c.child);
            line.draw();
            EXPECT_EQ(line.colour(), bright ? c.colour.bright : c.colour.dim)
                << "page " << c.page << " element " << c.child << " bright " << bright;
        }
    }
}

TEST_F(Screen, PairKeysFollowPageBrightnessAndToggle) {
    for (int page : {1, 21, 31}) {
        fmc_reset_state();
        fmc.current_page = page;
        for (int k = 1; k <= LINE_PAIRS; ++k) {
            for (int child : {2 * k, 2 * k + 1}) {
                SCOPED_TRACE("page " + std::to_string(page) + " element " + std::to_string(child));
                HostLine line(child);
                EXPECT_EQ(line.draw(), page);
                brightness_key(0, 0);
                EXPECT_EQ(line.draw(), 100.0 + page);
                mark_line_changed(k);
                EXPECT_EQ(line.draw(), 1100.0 + page);
                mark_line_changed(k);                 // flipped back: no redraw
                EXPECT_EQ(line.draw(), 100.0 + page);
                brightness_key(0, 0);
            }
        }
    }
}

TEST_F(Screen, ToggleOfOnePairLeavesTheOtherPairsKeys) {
    fmc.current_page = PAGE_ROUTE;
    double before[LINE_PAIRS];
    for (int k = 1; k <= LINE_PAIRS; ++k) before[k - 1] = HostLine(2 * k + 1).draw();
    double title_before = HostLine(CHILD_TITLE).draw();
    mark_line_changed(3);
    for (int k = 1; k <= LINE_PAIRS; ++k)
        EXPECT_EQ(HostLine(2 * k + 1).draw(), before[k - 1] + (k == 3 ? 1000.0 : 0.0)) << k;
    EXPECT_EQ(HostLine(CHILD_TITLE).draw(), title_before);

    route_key(0, 0);   // already on ROUTE: no change
    legs_key(0, 0);
    EXPECT_EQ(HostLine(CHILD_TITLE).draw(), 21.0);
    EXPECT_EQ(HostLine(5).draw(), 21.0);
}

TEST_F(Screen, ScratchpadKeyChangesTwiceForEachNewText) {
    fmc.current_page = PAGE_ROUTE;
    HostLine pad(CHILD_SCRATCHPAD);
    EXPECT_EQ(pad.draw(), 1.0);      // empty buffer, empty scratchpad: equal
    EXPECT_EQ(pad.draw(), 1.0);

    type_character('K');
    EXPECT_EQ(pad.draw(), 0.0);      // new text: copied, even key
    EXPECT_EQ(pad.text(), "K");
    EXPECT_EQ(pad.draw(), 1.0);      // equal again: odd key

    brightness_key(0, 0);
    EXPECT_EQ(pad.draw(), 101.0);
    clear_key(0, 0);
    EXPECT_EQ(pad.draw(), 100.0);
    EXPECT_EQ(pad.text(), " ");
    EXPECT_EQ(pad.draw(), 101.0);
}

TEST_F(Screen, ScratchpadShowsThePromptOnFlightPlansPages) {
    fmc.current_page = PAGE_ROUTE;
    type_character('A');
    type_character('B');
    for (int page = PAGE_PLANS_MENU; page <= PAGE_PLANS_LIST_LAST; ++page) {
        fmc.current_page = page;
        fmc.plans_overflow = 0;
        HostLine pad(CHILD_SCRATCHPAD);
        pad.draw();
        EXPECT_EQ(pad.text(), "  *** CLR *** - TO CANCEL") << page;
        EXPECT_STREQ(fmc.scratchpad, "  *** CLR *** - TO CANCEL");
        fmc.plans_overflow = 1;
        EXPECT_EQ(pad.draw(), 0.0);
        EXPECT_EQ(pad.text(), ">60 PLANS - 'CLR' TO CANCEL") << page;
        EXPECT_TRUE(pad.guard_intact());
    }
}

TEST_F(Screen, ScratchpadLineHoldsTwentySevenCharactersWithinItsBuffer) {
    fmc.current_page = PAGE_ROUTE;
    const std::string full(SCRATCHPAD_MAX_CHARS, 'Q');
    for (char c : full) type_character(c);
    HostLine pad(CHILD_SCRATCHPAD);
    pad.draw();
    EXPECT_EQ(pad.text(), full);
    EXPECT_TRUE(pad.guard_intact());
}

void set_clock_variables(double hours, double minutes, double seconds) {
    sim_vars[VAR_CLOCK_HOURS].value = hours;
    sim_vars[VAR_CLOCK_MINUTES].value = minutes;
    sim_vars[VAR_CLOCK_SECONDS].value = seconds;
}

TEST_F(Screen, MiniClockLineFormatsSeventeenCharactersWithinEighteenBytes) {
    set_clock_variables(9.5, 5.0, 3.0);
    fmc.clock_hours = 9;
    fmc.clock_minutes = 5;
    fmc.clock_seconds = 3;
    fmc.rate_whole = 1;
    fmc.rate_hundredths = 0;
    HostLine line(CHILD_MINI_LINE_1);
    EXPECT_EQ(line.draw(), 9.5 + 5.0 + 3.0 + 30.0 * 1 + 300.0 * 0);
    EXPECT_EQ(line.text(), "09:05:03     1.00");
    EXPECT_TRUE(line.guard_intact());

    fmc.rate_whole = 123456;
    fmc.rate_hundredths = 25;
    EXPECT_EQ(line.draw(), 9.5 + 5.0 + 3.0 + 30.0 * 123456 + 300.0 * 25);
    EXPECT_EQ(line.text(), "09:05:03123456.25");
    EXPECT_TRUE(line.guard_intact());
    set_clock_variables(0, 0, 0);
}

TEST_F(Screen, MiniWaypointLineStaysInItsBuffer) {
    copy_text(fmc.progress_to, "KBOS");
    copy_text(fmc.course_text, "123");
    copy_text(fmc.distance_text, "45");
    HostLine line(CHILD_MINI_LINE_2);
    line.draw();
    EXPECT_EQ(line.text(), "KBOS     123   45");

    copy_text(fmc.progress_to, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");   // 26 characters
    line.draw();
    EXPECT_EQ(line.text(), "ABCDEFGHIJKLMNOPQR");           // cut within max chars + 2 bytes
    EXPECT_TRUE(line.guard_intact());
}

TEST_F(Screen, MiniLinesRedrawWithTheClock) {
    HostLine line(CHILD_MINI_LINE_2);
    set_clock_variables(10, 20, 30);
    double first = line.draw();
    set_clock_variables(10, 20, 31);
    EXPECT_EQ(line.draw(), first + 1.0);
    set_clock_variables(0, 0, 0);
}

} // namespace
