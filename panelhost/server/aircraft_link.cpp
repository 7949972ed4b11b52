// The cockpit's aircraft is the panel host's flight model (panelhost/aircraft):
// moved by simulated time, told every key event the gauges send, and
// writing its variables into the host's store before each frame.
#include "panelhost/server/aircraft_link.h"

#include "panelhost/aircraft/aircraft.h"

#include <cmath>
#include <cstdio>

namespace panelhost::server {

namespace {
// Fuel on board at the start, a share of every tank's capacity.
constexpr double START_FUEL_FRACTION = 0.6;
} // namespace

struct AircraftLink::Impl {
    Host& host;
    Aircraft aircraft;
    double dep_lat = 0, dep_lon = 0, dep_heading = 0;

    explicit Impl(Host& h) : host(h) {
        aircraft.set_clock(START_HOURS, START_MINUTES, 0);
        aircraft.set_fuel_fraction(START_FUEL_FRACTION);
    }
};

AircraftLink::AircraftLink(Host& host) : impl_(std::make_unique<Impl>(host)) {
    impl_->aircraft.write_variables(host.variables());
}
AircraftLink::~AircraftLink() = default;

void AircraftLink::set_departure(double lat_deg, double lon_deg, double heading_deg) {
    impl_->dep_lat = lat_deg;
    impl_->dep_lon = lon_deg;
    impl_->dep_heading = heading_deg;
}

void AircraftLink::park() {
    Impl& m = *impl_;
    // The aircraft's headings are magnetic; its variation is the one it writes.
    double mag = m.dep_heading - m.aircraft.settings().magnetic_variation_deg;
    m.aircraft.place_on_ground(m.dep_lat, m.dep_lon, mag);
    m.aircraft.set_fuel_fraction(START_FUEL_FRACTION);
    m.aircraft.write_variables(m.host.variables());
}

void AircraftLink::place_airborne() {
    Impl& m = *impl_;
    double mag = m.dep_heading - m.aircraft.settings().magnetic_variation_deg;
    m.aircraft.place_airborne(m.dep_lat, m.dep_lon, m.aircraft.settings().ground_elevation_ft + AIRBORNE_HEIGHT_FT,
                              mag, AIRBORNE_SPEED_KT);
    m.aircraft.write_variables(m.host.variables());
}

void AircraftLink::set_rate(int rate) {
    impl_->aircraft.settings().time_rate = rate;
    impl_->aircraft.write_variables(impl_->host.variables());
}

void AircraftLink::advance(double sim_seconds) {
    impl_->aircraft.advance_simulated(sim_seconds);
    impl_->aircraft.write_variables(impl_->host.variables());
}

void AircraftLink::hear(const std::vector<KeyEvent>& events) {
    for (const KeyEvent& e : events) impl_->aircraft.key_event(e.id, e.value);
}

AircraftView AircraftLink::state() const {
    const panelhost::AircraftState& s = impl_->aircraft.state();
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

std::string AircraftLink::clock_text() const {
    long whole = static_cast<long>(impl_->aircraft.clock_seconds_of_day()) % 86400;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    return buf;
}

} // namespace panelhost::server
