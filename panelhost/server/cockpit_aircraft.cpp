// The cockpit's built-in aircraft: the panel host's flight model, joined to
// the frames by its FlightLink, placed at the departure the cockpit names.
#include "panelhost/server/cockpit_aircraft.h"

#include "panelhost/aircraft/aircraft.h"
#include "panelhost/aircraft/flight.h"
#include "panelhost/scenario/command_table.h"

#include <cstdio>

namespace panelhost::server {

namespace {

// Fuel on board at the start, a share of every tank's capacity.
constexpr double START_FUEL_FRACTION = 0.6;

class SimulatedAircraft final : public CockpitAircraft {
public:
    explicit SimulatedAircraft(Host& host) : link_(host, aircraft_) {
        aircraft_.set_clock(START_HOURS, START_MINUTES, 0);
        aircraft_.set_fuel_fraction(START_FUEL_FRACTION);
        link_.write_variables();
    }

    void set_departure(double lat_deg, double lon_deg, double heading_deg) override {
        dep_lat_ = lat_deg;
        dep_lon_ = lon_deg;
        dep_heading_ = heading_deg;
    }

    void park() override {
        placed_ = {false, dep_lat_, dep_lon_, aircraft_.settings().ground_elevation_ft, magnetic(dep_heading_)};
        aircraft_.place_on_ground(placed_.lat_deg, placed_.lon_deg, placed_.heading_mag_deg);
        aircraft_.set_fuel_fraction(START_FUEL_FRACTION);
        link_.write_variables();
    }

    void place_airborne() override {
        placed_ = {true, dep_lat_, dep_lon_, aircraft_.settings().ground_elevation_ft + AIRBORNE_HEIGHT_FT,
                   magnetic(dep_heading_)};
        aircraft_.place_airborne(placed_.lat_deg, placed_.lon_deg, placed_.alt_ft, placed_.heading_mag_deg,
                                 AIRBORNE_SPEED_KT);
        link_.write_variables();
    }

    void set_rate(int rate) override {
        rate_ = rate;
        aircraft_.settings().time_rate = rate;
        link_.write_variables();
    }

    // The script's aircraft is made by its first placement, so the clock
    // is set after it (on a clock standing at the placement's time 0, as
    // here), then the fuel a park fills in, then the rate.
    std::string placement_script(bool fresh) const override {
        const std::string at = exact_number_text(placed_.lat_deg) + " " + exact_number_text(placed_.lon_deg) + " ";
        std::string s = placed_.airborne
                            ? "aircraft airborne " + at + exact_number_text(placed_.alt_ft) + " " +
                                  exact_number_text(placed_.heading_mag_deg) + " " + exact_number_text(AIRBORNE_SPEED_KT)
                            : "aircraft ground " + at + exact_number_text(placed_.heading_mag_deg);
        if (fresh) {
            char clock[32];
            std::snprintf(clock, sizeof clock, "\naircraft clock %02d:%02d:00", START_HOURS, START_MINUTES);
            s += clock;
        }
        if (!placed_.airborne) s += "\naircraft fuel " + exact_number_text(START_FUEL_FRACTION);
        if (fresh) s += "\naircraft rate " + std::to_string(rate_);
        return s;
    }

    void set_frame_seconds(double sim_seconds) override { link_.set_frame_seconds(sim_seconds); }

    AircraftView state() const override { return view_of(aircraft_); }
    std::string clock_text() const override { return clock_text_of(aircraft_); }

private:
    // The aircraft's headings are magnetic; its variation is the one it writes.
    double magnetic(double true_deg) const { return true_deg - aircraft_.settings().magnetic_variation_deg; }

    Aircraft aircraft_;
    FlightLink link_;        // after the aircraft: made after it, gone before it
    double dep_lat_ = 0, dep_lon_ = 0, dep_heading_ = 0;
    int rate_ = 1;
    // The last placement, as its figures were given to the model.
    struct Placement {
        bool airborne = false;
        double lat_deg = 0, lon_deg = 0, alt_ft = 0, heading_mag_deg = 0;
    } placed_;
};

} // namespace

AircraftView view_of(const Aircraft& aircraft) {
    const AircraftState& s = aircraft.state();
    AircraftView v;
    v.lat_deg = s.lat_deg;
    v.lon_deg = s.lon_deg;
    v.alt_ft = s.altitude_ft;
    v.heading_deg = s.heading_true_deg;
    v.heading_mag_deg = s.heading_mag_deg;
    v.speed_kt = s.airspeed_kt;
    v.ground_speed_kt = s.ground_speed_kt;
    v.vs_fpm = s.vertical_speed_fpm;
    v.on_ground = s.on_ground;
    v.phase = phase_name(s.phase);
    v.flight_time_s = s.time_s;
    v.clock_s = aircraft.clock_seconds_of_day();
    return v;
}

std::string clock_text_of(const Aircraft& aircraft) {
    long whole = static_cast<long>(aircraft.clock_seconds_of_day()) % 86400;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    return buf;
}

std::unique_ptr<CockpitAircraft> make_simulated_aircraft(Host& host) {
    return std::make_unique<SimulatedAircraft>(host);
}

} // namespace panelhost::server
