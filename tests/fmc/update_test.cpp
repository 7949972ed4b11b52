// The per-frame update: simulator values into the FMC state, and the display
// mode into the element flags.
#include <gtest/gtest.h>

#include <cmath>

#include "fmc/frame/binding.h"
#include "fmc/frame/fmc_state.h"
#include "stubbed_gauge.h"

using namespace host;

namespace {

constexpr double LAT_UNITS_PER_DEGREE = 111130.4905;
constexpr double LON_UNITS_PER_DEGREE = 781875270000.0;
constexpr double FEET_TOLERANCE = 1e-6;

class Update : public StubbedGauge {
protected:
    // The element flags outlive the test: leave them as the mini strip has them.
    void TearDown() override {
        StubbedGauge::TearDown();
        fmc.display_mode = 0;
        apply_display_mode();
    }
};

TEST_F(Update, ReadsTheFrameVariablesAfterTheElementService) {
    fmc_update();
    std::vector<int> slots = stub.slots();
    ASSERT_FALSE(slots.empty());
    EXPECT_EQ(slots[0], SLOT_UPDATE_ELEMENTS);
    EXPECT_EQ(stub.calls[0].first, &root_element.header);

    // Records 1-12, 16, 17, 19-21, in that order; the records the leg
    // computations read on demand are left alone.
    const int expected_records[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 15, 16, 18, 19, 20};
    std::vector<const void*> read;
    for (const auto& c : stub.calls)
        if (c.slot == SLOT_READ_VARIABLE) read.push_back(c.first);
    ASSERT_EQ(read.size(), std::size(expected_records));
    for (size_t i = 0; i < read.size(); ++i) EXPECT_EQ(read[i], &sim_vars[expected_records[i]]) << i;
    EXPECT_TRUE(stub.key_events.empty());
}

TEST_F(Update, ClockRateWindFuelAndHeight) {
    set(6, 9.9);        // hours
    set(7, 5.5);        // minutes
    set(5, 3.2);        // seconds
    set(0x150, 1.25);   // RATE
    set(0x157, 14.6);   // wind speed
    set(0x158, 275.9);  // wind direction
    set(0x12f, 1000.0);
    set(0x131, 2000.0);
    set(0x130, 3000.5);
    set(0x132, 6.7);    // 6000.5 x 6.7 / 1000 = 40.20335
    set(0x49, 1000.0);  // altitude, metres
    set(2, 100.0 * 256);// ground at 100 m
    fmc_update();

    EXPECT_EQ(fmc.clock_hours, 9);
    EXPECT_EQ(fmc.clock_minutes, 5);
    EXPECT_EQ(fmc.clock_seconds, 3);
    EXPECT_EQ(fmc.last_clock_seconds, 3);
    EXPECT_EQ(fmc.rate_whole, 1);
    EXPECT_EQ(fmc.rate_hundredths, 25);
    EXPECT_EQ(fmc.wind_speed, 14.6);
    EXPECT_EQ(fmc.wind_direction, 275.9);
    EXPECT_STREQ(fmc.fuel_text, "40");
    EXPECT_NEAR(fmc.height_above_ground, 900.0 * 3.281 - 13.0, FEET_TOLERANCE);

    set(0x150, 0.5);
    set(0x12f, 0.0);
    set(0x131, 0.0);
    set(0x130, 0.0);
    fmc_update();
    EXPECT_EQ(fmc.rate_whole, 0);
    EXPECT_EQ(fmc.rate_hundredths, 50);
    EXPECT_STREQ(fmc.fuel_text, "0");
}

struct PositionCase {
    double degrees;        // as the variable gives it: latitude north / longitude east 0-360
    const char* hemisphere;
    int whole_degrees;
    int minutes;
};

TEST_F(Update, PositionInHemisphereDegreesAndTruncatedMinutes) {
    const PositionCase latitudes[] = {
        {0.0, "N", 0, 0},
        {47.5 + 1e-9, "N", 47, 30},
        {47.5 - 1e-9, "N", 47, 29},       // minutes truncate, never round
        {-33.25 - 1e-9, "S", 33, 15},
        {-0.5 - 1e-9, "S", 0, 30},
    };
    for (const auto& c : latitudes) {
        set(0x47, c.degrees * LAT_UNITS_PER_DEGREE);
        fmc_update();
        EXPECT_STREQ(fmc.lat_hemisphere, c.hemisphere) << c.degrees;
        EXPECT_EQ(fmc.lat_degrees, c.whole_degrees) << c.degrees;
        EXPECT_EQ(fmc.lat_minutes, c.minutes) << c.degrees;
        EXPECT_NEAR(fmc.present_lat, c.degrees, 1e-9);
    }
    const PositionCase longitudes[] = {
        {0.0, "E", 0, 0},
        {8.5 + 1e-9, "E", 8, 30},
        {179.9, "E", 179, 54},
        {180.0, "W", 180, 0},
        {240.0, "W", 120, 0},
        {359.75 - 1e-9, "W", 0, 15},
    };
    for (const auto& c : longitudes) {
        set(0x48, c.degrees * LON_UNITS_PER_DEGREE);
        fmc_update();
        EXPECT_STREQ(fmc.lon_hemisphere, c.hemisphere) << c.degrees;
        EXPECT_EQ(fmc.lon_degrees, c.whole_degrees) << c.degrees;
        EXPECT_EQ(fmc.lon_minutes, c.minutes) << c.degrees;
    }
}

TEST_F(Update, ValuesOutsideTheIntegerRangeDoNotBreakTheConversion) {
    set(6, 1e300);
    set(7, -1e300);
    set(5, std::nan(""));
    set(0x150, 1e12);
    fmc_update();
    EXPECT_EQ(fmc.clock_hours, 2147483647);
    EXPECT_EQ(fmc.clock_minutes, -2147483647 - 1);
    EXPECT_EQ(fmc.clock_seconds, 0);
}

// Full-CDU set: root, legends, the fourteen screen lines, the EXEC light.
// Mini set: the two strip lines and the strip frame.
bool hidden(const ElementHeader* e) { return (e->flags & ELEMENT_HIDDEN) != 0; }

TEST_F(Update, DisplayModeHidesOneSetAndShowsTheOther) {
    std::vector<const ElementHeader*> full_set = {&root_element.header};
    for (int i = 0; i <= CHILD_SCRATCHPAD; ++i) full_set.push_back(root_children[i]);
    full_set.push_back(root_children[CHILD_EXEC_LIGHT]);
    const ElementHeader* mini_set[] = {root_children[CHILD_MINI_LINE_1], root_children[CHILD_MINI_LINE_2],
                                       root_children[CHILD_MINI_FRAME]};

    for (int mode : {0, 1, 0}) {
        fmc.display_mode = mode;
        fmc_update();
        for (const ElementHeader* e : full_set) EXPECT_EQ(hidden(e), mode == 0) << "mode " << mode;
        for (const ElementHeader* e : mini_set) EXPECT_EQ(hidden(e), mode == 1) << "mode " << mode;
    }
    // Only the hidden bit changes.
    EXPECT_EQ(root_element.header.flags & ~ELEMENT_HIDDEN, 1u);
    EXPECT_EQ(root_children[CHILD_MINI_FRAME]->flags & ~ELEMENT_HIDDEN, 3u);
    EXPECT_EQ(root_children[CHILD_TITLE]->flags & ~ELEMENT_HIDDEN, 7u);
}

TEST_F(Update, ToggleTakesEffectAtTheNextUpdate) {
    fmc_update();
    EXPECT_TRUE(hidden(root_children[CHILD_TITLE]));
    display_toggle(0, 0);
    EXPECT_TRUE(hidden(root_children[CHILD_TITLE]));
    fmc_update();
    EXPECT_FALSE(hidden(root_children[CHILD_TITLE]));
    EXPECT_TRUE(hidden(root_children[CHILD_MINI_LINE_1]));
}

} // namespace
