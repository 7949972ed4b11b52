// The cockpit's built-in aircraft: the panel host's flight model, joined to
// the frames by its FlightLink, placed at the departure the cockpit names.
#include "panelhost/server/cockpit_aircraft.h"

#include "panelhost/aircraft/aircraft.h"
#include "panelhost/aircraft/flight.h"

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
        aircraft_.place_on_ground(dep_lat_, dep_lon_, magnetic(dep_heading_));
        aircraft_.set_fuel_fraction(START_FUEL_FRACTION);
        link_.write_variables();
    }

    void place_airborne() override {
        aircraft_.place_airborne(dep_lat_, dep_lon_, aircraft_.settings().ground_elevation_ft + AIRBORNE_HEIGHT_FT,
                                 magnetic(dep_heading_), AIRBORNE_SPEED_KT);
        link_.write_variables();
    }

    void set_rate(int rate) override {
        aircraft_.settings().time_rate = rate;
        link_.write_variables();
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
};

} // namespace

AircraftView view_of(const Aircraft& aircraft) {
    const AircraftState& s = aircraft.state();
    AircraftView v;
    v.lat_deg = s.lat_deg;
    v.lon_deg = s.lon_deg;
    v.alt_ft = s.altitude_ft;
    v.heading_deg = s.heading_true_deg;
    v.speed_kt = s.airspeed_kt;
    v.ground_speed_kt = s.ground_speed_kt;
    v.vs_fpm = s.vertical_speed_fpm;
    v.on_ground = s.on_ground;
    v.phase = phase_name(s.phase);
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
