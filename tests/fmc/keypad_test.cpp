// Keypad and scratchpad: typing, CLR, messages standing in the scratchpad.
#include <gtest/gtest.h>

#include <string>

#include "fmc/cdu/cdu.h"
#include "fmc/cdu/messages.h"
#include "fmc/frame/fmc_state.h"

namespace {

class Keypad : public testing::Test {
protected:
    void SetUp() override {
        fmc_reset_state();
        fmc.current_page = PAGE_ROUTE;
    }
    static void type(const char* keys) {
        for (const char* k = keys; *k; ++k) ASSERT_EQ(type_character(*k), 1) << *k;
    }
    static int clear() { return clear_key(0, 0); }
    // The whole scratchpad buffer, NULs included, to see that nothing old survives.
    static std::string whole_buffer() { return std::string(fmc.scratchpad, sizeof fmc.scratchpad); }
    static std::string text_then_nuls(const char* text) {
        std::string s(text);
        s.resize(sizeof fmc.scratchpad, '\0');
        return s;
    }
};

TEST_F(Keypad, ClearBlanksTheLastCharacterAndTheNextKeyOverwritesIt) {
    type("KJFK");
    EXPECT_EQ(clear(), 1);
    EXPECT_STREQ(fmc.scratchpad, "KJF ");
    EXPECT_EQ(fmc.scratchpad_len, 3);
    type("X");
    EXPECT_STREQ(fmc.scratchpad, "KJFX");
    EXPECT_EQ(fmc.scratchpad_len, 4);
}

TEST_F(Keypad, ClearWithNothingTypedEmptiesTheWholeBuffer) {
    type("A");
    EXPECT_EQ(clear(), 1);
    EXPECT_STREQ(fmc.scratchpad, " ");
    EXPECT_EQ(fmc.scratchpad_len, 0);
    EXPECT_EQ(clear(), 1);
    EXPECT_EQ(whole_buffer(), text_then_nuls(""));

    // Already empty: nothing to do, still acted.
    EXPECT_EQ(clear(), 1);
    EXPECT_EQ(whole_buffer(), text_then_nuls(""));
    EXPECT_EQ(fmc.scratchpad_len, 0);

    // A message standing with a count of 0 goes whole.
    show_message(MSG_INVALID_ENTRY);
    EXPECT_EQ(clear(), 1);
    EXPECT_EQ(whole_buffer(), text_then_nuls(""));
}

TEST_F(Keypad, NextKeyWritesAtTheCountOverAStandingMessage) {
    show_message(MSG_DATA_NOT_FOUND);        // count 0: the key replaces the message
    type("K");
    EXPECT_STREQ(fmc.scratchpad, "K");

    fmc_reset_state();
    fmc.current_page = PAGE_ROUTE;
    type("AB");
    show_message(MSG_INCOMPLETE_PLAN);       // as EXEC refused with two characters typed
    EXPECT_EQ(fmc.scratchpad_len, 2);
    type("C");
    EXPECT_STREQ(fmc.scratchpad, "INC");
    EXPECT_EQ(fmc.scratchpad_len, 3);
}

TEST_F(Keypad, TakingTheEntryEmptiesTheScratchpad) {
    type("KSEA");
    take_scratchpad();
    EXPECT_STREQ(fmc.entry_text, "KSEA");
    EXPECT_EQ(whole_buffer(), text_then_nuls(""));
    EXPECT_EQ(fmc.scratchpad_len, 0);
    type("X");
    EXPECT_STREQ(fmc.scratchpad, "X");
}

TEST_F(Keypad, TwentyEighthCharacterIsRefused) {
    const std::string full(SCRATCHPAD_MAX_CHARS, 'W');
    type(full.c_str());
    EXPECT_EQ(type_character('Z'), 0);
    EXPECT_EQ(whole_buffer(), text_then_nuls(full.c_str()));
    EXPECT_EQ(fmc.scratchpad_len, SCRATCHPAD_MAX_CHARS);
    // CLR still works from the full scratchpad.
    EXPECT_EQ(clear(), 1);
    EXPECT_EQ(type_character('Z'), 1);
    EXPECT_EQ(std::string(fmc.scratchpad), std::string(SCRATCHPAD_MAX_CHARS - 1, 'W') + "Z");
}

struct PageCase {
    int page;
    int typing;   // 1 typing acts, 0 refused
    int clear;    // 1 CLR acts, 0 refused
    int page_after_clear;
};

TEST_F(Keypad, RefusalsByPage) {
    const PageCase cases[] = {
        //  page typing clear page after CLR
        {1, 1, 1, 1},
        {2, 1, 1, 2},
        {4, 1, 1, 4},
        {5, 1, 1, 5},
        {6, 1, 1, 6},
        {7, 0, 0, 7},
        {8, 0, 0, 8},
        {9, 0, 0, 9},
        {10, 0, 1, 1},     // FLIGHT PLANS: CLR cancels to ROUTE
        {11, 0, 1, 1},
        {15, 0, 1, 1},
        {16, 0, 0, 16},
        {20, 0, 0, 20},
        {21, 1, 1, 21},
        {29, 1, 1, 29},
        {31, 1, 1, 31},
        {38, 1, 1, 38},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("page " + std::to_string(c.page));
        fmc_reset_state();
        fmc.current_page = PAGE_ROUTE;
        type("AB");
        fmc.current_page = c.page;
        EXPECT_EQ(type_character('C'), c.typing);
        EXPECT_STREQ(fmc.scratchpad, c.typing ? "ABC" : "AB");

        EXPECT_EQ(clear(), c.clear);
        EXPECT_EQ(fmc.current_page, c.page_after_clear);
        if (c.page >= 10 && c.page <= 15) {
            EXPECT_EQ(whole_buffer(), text_then_nuls(""));
            EXPECT_EQ(fmc.scratchpad_len, 0);
        } else if (!c.clear) {
            EXPECT_STREQ(fmc.scratchpad, c.typing ? "ABC" : "AB");
        }
    }
}

TEST_F(Keypad, ActiveRouteRefusesTypingAndClear) {
    type("AB");
    fmc.route_active = 1;
    EXPECT_EQ(type_character('C'), 0);
    EXPECT_EQ(clear(), 0);
    fmc.current_page = PAGE_PLANS_MENU;
    EXPECT_EQ(clear(), 0);
    EXPECT_EQ(fmc.current_page, PAGE_PLANS_MENU);
    EXPECT_STREQ(fmc.scratchpad, "AB");
    EXPECT_EQ(fmc.scratchpad_len, 2);
}

} // namespace
