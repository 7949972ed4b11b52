// Test-side stand-ins for the host and the file system shared by the route
// and plan-library tests: a panel service table whose variable-read slot
// serves values set by the test, a temporary working folder per test, and a
// quick way to lay out a route.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>

// Values the variable-read service (slot 40) hands back, by variable id.
void set_sim_value(int id, double value);

// Installs the test service table into the module's import table, clears every
// variable value and puts the FMC state into its load-time form.
void reset_gauge();

// Simulator variable ids the leg computations read.
constexpr int VAR_ID_LATITUDE = 0x47;
constexpr int VAR_ID_LONGITUDE = 0x48;
constexpr int VAR_ID_MAGVAR = 0x52;
constexpr int VAR_ID_ALTITUDE = 0x49;
constexpr int VAR_ID_AIRSPEED = 0x3d;

// Scales of the position variables (variable units per degree).
constexpr double LAT_UNITS_PER_DEGREE = 111130.4905;
constexpr double LON_UNITS_PER_DEGREE = 781875270000.0;

// A fresh empty folder that is the current directory while the object lives.
class TempWorkDir {
public:
    TempWorkDir();
    ~TempWorkDir();
    const std::filesystem::path& path() const { return dir_; }
private:
    std::filesystem::path dir_;
    std::filesystem::path previous_;
};

struct RoutePoint {
    const char* ident;
    double lat, lon;   // degrees
    int alt;           // feet, 0 none
};

// Lays out entries 0..n-1 (route_count = n - 1) with altitude texts matching
// the altitudes, and names the airports after the first and last points.
void set_route(std::initializer_list<RoutePoint> points);

std::string read_file(const std::filesystem::path& p);
void write_file(const std::filesystem::path& p, const std::string& text);
