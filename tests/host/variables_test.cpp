// Human units of the variable store against the simulator's scales.
#include "panelhost/core/variables.h"

#include <gtest/gtest.h>

using namespace panelhost;

namespace {
constexpr double RAW_TOLERANCE = 1e-6;   // relative to values up to 3e14
}

TEST(VariableStore, NamedQuantitiesStoreTheSimulatorScale) {
    struct Case {
        const char* name;
        double human;
        int32_t id;
        double raw;
    };
    const Case cases[] = {
        {"latitude", 47.5, 0x47, 47.5 * 111130.4905},
        {"latitude", -33.25, 0x47, -33.25 * 111130.4905},
        {"longitude", 10.0, 0x48, 10.0 * 781875270000.0},
        {"longitude", -122.5, 0x48, 237.5 * 781875270000.0},   // west turns into east of 180
        {"longitude", 360.0, 0x48, 0.0},
        {"altitude", 3280.84, 0x49, 1000.0},                    // feet -> metres
        {"ground", 328.084, 2, 100.0 * 256},                    // feet -> metres x 256
        {"magvar", -20.0, 0x52, 340.0},
        {"magvar", 15.0, 0x52, 15.0},
        {"n1-1", 100.0, 0x88, 16384.0},
        {"n1-2", 50.0, 0xab, 8192.0},
        {"n2-2", 100.0, 0xaa, 16384.0},
        {"egt-1", 100.0, 0x90, 1905.0},
        {"egt-2", 10.0, 0xb3, 190.5},
        {"ff-2", 1000.0, 0xad, 1000.0},
        {"fuel2", 30.0, 0x131, 30.0},
        {"fuel3", 40.0, 0x130, 40.0},
        {"capacity3", 99.0, 0x122, 99.0},
        {"wind-direction", 270.0, 0x158, 270.0},
        {"airspeed", 250.0, 0x3d, 250.0},
        {"parking-brake", 1.0, 0x143, 1.0},
        {"flaps", 16383.0, 0x148, 16383.0},
    };
    for (const Case& c : cases) {
        VariableStore store;
        ASSERT_TRUE(set_named(store, c.name, c.human)) << c.name;
        EXPECT_NEAR(store.get(c.id), c.raw, RAW_TOLERANCE * std::max(1.0, std::abs(c.raw)))
            << c.name << " " << c.human;
    }
}

TEST(VariableStore, UnknownNamesAndUnsetIds) {
    VariableStore store;
    EXPECT_FALSE(set_named(store, "altitude-ft", 1));
    EXPECT_EQ(store.get(0x49), 0.0);
    EXPECT_TRUE(store.all().empty());
}

TEST(VariableStore, HumanReadbackInvertsTheScales) {
    VariableStore store;
    store.set_latitude_deg(-12.345);
    store.set_longitude_deg(-0.5);
    store.set_altitude_ft(35000);
    store.set_ground_elevation_ft(433);
    EXPECT_NEAR(store.latitude_deg(), -12.345, 1e-12);
    EXPECT_NEAR(store.longitude_deg(), 359.5, 1e-12);
    EXPECT_NEAR(store.altitude_ft(), 35000, 1e-9);
    EXPECT_NEAR(store.ground_elevation_ft(), 433, 1e-9);
}
