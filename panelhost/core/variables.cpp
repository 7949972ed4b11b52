#include "panelhost/core/variables.h"

#include <cmath>

namespace panelhost {

double VariableStore::get(int32_t id) const {
    auto it = values_.find(id);
    return it == values_.end() ? 0.0 : it->second;
}

void VariableStore::set(int32_t id, double raw) { values_[id] = raw; }

void VariableStore::set_latitude_deg(double degrees) {
    set(var::LATITUDE, degrees * LATITUDE_UNITS_PER_DEGREE);
}

void VariableStore::set_longitude_deg(double degrees_east) {
    // The simulator counts longitude eastwards from Greenwich all round.
    double east = std::fmod(degrees_east, 360.0);
    if (east < 0) east += 360.0;
    set(var::LONGITUDE, east * LONGITUDE_UNITS_PER_DEGREE);
}

void VariableStore::set_altitude_ft(double feet) { set(var::ALTITUDE, feet / FEET_PER_METRE); }

void VariableStore::set_ground_elevation_ft(double feet) {
    set(var::GROUND_ELEVATION, feet / FEET_PER_METRE * GROUND_UNITS_PER_METRE);
}

void VariableStore::set_magnetic_variation_deg(double degrees) {
    double v = std::fmod(degrees, 360.0);
    if (v < 0) v += 360.0;
    set(var::MAGNETIC_VARIATION, v);
}

void VariableStore::set_clock(int hours, int minutes, int seconds) {
    set(var::CLOCK_HOURS, hours);
    set(var::CLOCK_MINUTES, minutes);
    set(var::CLOCK_SECONDS, seconds);
}

double VariableStore::latitude_deg() const { return get(var::LATITUDE) / LATITUDE_UNITS_PER_DEGREE; }
double VariableStore::longitude_deg() const { return get(var::LONGITUDE) / LONGITUDE_UNITS_PER_DEGREE; }
double VariableStore::altitude_ft() const { return get(var::ALTITUDE) * FEET_PER_METRE; }
double VariableStore::ground_elevation_ft() const {
    return get(var::GROUND_ELEVATION) / GROUND_UNITS_PER_METRE * FEET_PER_METRE;
}

namespace {

// Quantities stored as given (knots, degrees, counts, raw simulator units).
struct PlainName {
    const char* name;
    int32_t id;
    double scale;            // raw = human value x scale
    const char* unit;
};

const PlainName PLAIN[] = {
    // name              id                        scale                           unit
    {"airspeed",         var::AIRSPEED,            1.0,                            "knots"},
    {"wind-speed",       var::WIND_SPEED,          1.0,                            "knots"},
    {"wind-direction",   var::WIND_DIRECTION,      1.0,                            "degrees"},
    {"rate",             var::RATE,                1.0,                            "rate figure"},
    {"fuel1",            var::FUEL_QUANTITY_1,     1.0,                            "tank quantity"},
    {"fuel2",            var::FUEL_QUANTITY_2,     1.0,                            "tank quantity"},
    {"fuel3",            var::FUEL_QUANTITY_3,     1.0,                            "tank quantity"},
    {"fuel-factor",      var::FUEL_WEIGHT_FACTOR,  1.0,                            "weight factor"},
    {"capacity1",        var::FUEL_CAPACITY_1,     1.0,                            "tank capacity"},
    {"capacity2",        var::FUEL_CAPACITY_2,     1.0,                            "tank capacity"},
    {"capacity3",        var::FUEL_CAPACITY_3,     1.0,                            "tank capacity"},
    {"n1-1",             var::N1_ENGINE1,          ENGINE_SPEED_UNITS_PER_PERCENT, "percent"},
    {"n1-2",             var::N1_ENGINE2,          ENGINE_SPEED_UNITS_PER_PERCENT, "percent"},
    {"n2-1",             var::N2_ENGINE1,          ENGINE_SPEED_UNITS_PER_PERCENT, "percent"},
    {"n2-2",             var::N2_ENGINE2,          ENGINE_SPEED_UNITS_PER_PERCENT, "percent"},
    {"egt-1",            var::EGT_ENGINE1,         EGT_UNITS_PER_DEGREE,           "degrees Celsius"},
    {"egt-2",            var::EGT_ENGINE2,         EGT_UNITS_PER_DEGREE,           "degrees Celsius"},
    {"ff-1",             var::FUEL_FLOW_ENGINE1,   1.0,                            "pounds per hour"},
    {"ff-2",             var::FUEL_FLOW_ENGINE2,   1.0,                            "pounds per hour"},
    {"parking-brake",    var::PARKING_BRAKE,       1.0,                            "0 or 1"},
    {"flaps",            var::FLAPS_HANDLE,        1.0,                            "handle 0..16383"},
};

} // namespace

const std::vector<NamedVariable>& named_variables() {
    static const std::vector<NamedVariable> list = [] {
        std::vector<NamedVariable> v = {
            {"latitude", var::LATITUDE, "degrees north"},
            {"longitude", var::LONGITUDE, "degrees east"},
            {"altitude", var::ALTITUDE, "feet"},
            {"ground", var::GROUND_ELEVATION, "feet"},
            {"magvar", var::MAGNETIC_VARIATION, "degrees, west negative"},
        };
        for (const auto& p : PLAIN) v.push_back({p.name, p.id, p.unit});
        return v;
    }();
    return list;
}

bool set_named(VariableStore& store, const std::string& name, double value) {
    if (name == "latitude") store.set_latitude_deg(value);
    else if (name == "longitude") store.set_longitude_deg(value);
    else if (name == "altitude") store.set_altitude_ft(value);
    else if (name == "ground") store.set_ground_elevation_ft(value);
    else if (name == "magvar") store.set_magnetic_variation_deg(value);
    else {
        for (const auto& p : PLAIN) {
            if (name == p.name) {
                store.set(p.id, value * p.scale);
                return true;
            }
        }
        return false;
    }
    return true;
}

} // namespace panelhost
