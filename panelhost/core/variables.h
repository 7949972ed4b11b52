// The simulator variables the host keeps for its gauges.
//
// Variables are numbered by the simulator (its ids); each holds a double in
// the simulator's own scale (latitude in units of 1/111130.4905 degree,
// altitude in metres, ...). The store keeps raw values by id; the named
// quantities below convert human units (degrees, feet, percent) into those
// scales so scripts and tests can say "latitude 47.45" instead of a raw number.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace panelhost {

// Variable ids of the quantities the gauges read.
namespace var {
constexpr int32_t GROUND_ELEVATION = 2;     // metres x 256
constexpr int32_t CLOCK_SECONDS = 5;
constexpr int32_t CLOCK_HOURS = 6;
constexpr int32_t CLOCK_MINUTES = 7;
constexpr int32_t AIRSPEED = 0x3d;          // knots
constexpr int32_t LATITUDE = 0x47;          // degrees x 111130.4905, north positive
constexpr int32_t LONGITUDE = 0x48;         // degrees east 0..360 x 781875270000.0
constexpr int32_t ALTITUDE = 0x49;          // metres
constexpr int32_t MAGNETIC_VARIATION = 0x52;// degrees 0..360, above 180 means west
constexpr int32_t N2_ENGINE1 = 0x87;        // 163.84 per percent
constexpr int32_t N1_ENGINE1 = 0x88;        // 163.84 per percent
constexpr int32_t FUEL_FLOW_ENGINE1 = 0x8a; // pounds per hour
constexpr int32_t EGT_ENGINE1 = 0x90;       // 19.05 per degree Celsius
constexpr int32_t N2_ENGINE2 = 0xaa;
constexpr int32_t N1_ENGINE2 = 0xab;
constexpr int32_t FUEL_FLOW_ENGINE2 = 0xad;
constexpr int32_t EGT_ENGINE2 = 0xb3;
constexpr int32_t FUEL_CAPACITY_3 = 0x122;
constexpr int32_t FUEL_CAPACITY_1 = 0x124;
constexpr int32_t FUEL_CAPACITY_2 = 0x12a;
constexpr int32_t FUEL_QUANTITY_1 = 0x12f;
constexpr int32_t FUEL_QUANTITY_3 = 0x130;
constexpr int32_t FUEL_QUANTITY_2 = 0x131;
constexpr int32_t FUEL_WEIGHT_FACTOR = 0x132;
constexpr int32_t PARKING_BRAKE = 0x143;    // 0 or 1
constexpr int32_t FLAPS_HANDLE = 0x148;     // 0..16383
constexpr int32_t RATE = 0x150;             // simulation rate
constexpr int32_t WIND_SPEED = 0x157;       // knots
constexpr int32_t WIND_DIRECTION = 0x158;   // degrees
} // namespace var

// Scales of the simulator's variables.
constexpr double LATITUDE_UNITS_PER_DEGREE = 111130.4905;
constexpr double LONGITUDE_UNITS_PER_DEGREE = 781875270000.0;
constexpr double FEET_PER_METRE = 3.28084;
constexpr double GROUND_UNITS_PER_METRE = 256.0;
constexpr double ENGINE_SPEED_UNITS_PER_PERCENT = 163.84;
constexpr double EGT_UNITS_PER_DEGREE = 19.05;

class VariableStore {
public:
    double get(int32_t id) const;           // 0 for a variable never set
    void set(int32_t id, double raw);
    const std::map<int32_t, double>& all() const { return values_; }

    // Human units.
    void set_latitude_deg(double degrees);
    void set_longitude_deg(double degrees_east);   // any of -180..360; stored 0..360
    void set_altitude_ft(double feet);
    void set_ground_elevation_ft(double feet);
    void set_magnetic_variation_deg(double degrees); // west negative; stored 0..360
    void set_clock(int hours, int minutes, int seconds);

    double latitude_deg() const;
    double longitude_deg() const;                  // 0..360 east, as stored
    double altitude_ft() const;
    double ground_elevation_ft() const;

private:
    std::map<int32_t, double> values_;
};

// A named quantity a script can set: its variable id and how a human value is
// turned into the raw one.
struct NamedVariable {
    const char* name;
    int32_t id;
    const char* unit;           // documentation of the human value
};

const std::vector<NamedVariable>& named_variables();

// Sets a named quantity from a human value. Returns false for an unknown name.
// "clock" is not among them (it takes three numbers, see VariableStore::set_clock).
bool set_named(VariableStore& store, const std::string& name, double value);

} // namespace panelhost
