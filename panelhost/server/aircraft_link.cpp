// A plain stand-in aircraft: parked at the departure, or flying straight at
// the commanded heading, climbing or descending at the commanded vertical
// speed towards the commanded altitude.
#include "panelhost/server/aircraft_link.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace panelhost::server {

namespace {
constexpr double DEG = M_PI / 180.0;
constexpr uint32_t EVENT_HEADING = 0x101fa;
constexpr uint32_t EVENT_VERTICAL_SPEED = 0x101f4;
constexpr uint32_t EVENT_ALTITUDE = 0x1024c;
constexpr double TURN_RATE_DEG_S = 3.0;
} // namespace

struct AircraftLink::Impl {
    Host& host;
    double dep_lat = 0, dep_lon = 0, dep_heading = 0;
    AircraftView s;
    double clock_s = START_HOURS * 3600.0 + START_MINUTES * 60.0;
    double target_heading = 0, target_alt_ft = 0, target_vs_fpm = 0;

    explicit Impl(Host& h) : host(h) {}

    void write() {
        VariableStore& v = host.variables();
        v.set_latitude_deg(s.lat_deg);
        v.set_longitude_deg(s.lon_deg);
        v.set_altitude_ft(s.alt_ft);
        v.set(var::AIRSPEED, s.speed_kt);
        v.set(var::PARKING_BRAKE, s.on_ground ? 1 : 0);
        int whole = static_cast<int>(std::fmod(clock_s, 86400.0));
        v.set_clock(whole / 3600, whole / 60 % 60, whole % 60);
    }
};

AircraftLink::AircraftLink(Host& host) : impl_(std::make_unique<Impl>(host)) { impl_->write(); }
AircraftLink::~AircraftLink() = default;

void AircraftLink::set_departure(double lat_deg, double lon_deg, double heading_deg) {
    impl_->dep_lat = lat_deg;
    impl_->dep_lon = lon_deg;
    impl_->dep_heading = heading_deg;
}

void AircraftLink::park() {
    AircraftView& s = impl_->s;
    s = {};
    s.lat_deg = impl_->dep_lat;
    s.lon_deg = impl_->dep_lon;
    s.heading_deg = impl_->dep_heading;
    s.on_ground = true;
    s.phase = "parked";
    impl_->target_heading = s.heading_deg;
    impl_->write();
}

void AircraftLink::place_airborne() {
    AircraftView& s = impl_->s;
    s = {};
    s.lat_deg = impl_->dep_lat;
    s.lon_deg = impl_->dep_lon;
    s.heading_deg = impl_->dep_heading;
    s.alt_ft = AIRBORNE_HEIGHT_FT;
    s.speed_kt = s.ground_speed_kt = AIRBORNE_SPEED_KT;
    s.on_ground = false;
    s.phase = "cruise";
    impl_->target_heading = s.heading_deg;
    impl_->target_alt_ft = s.alt_ft;
    impl_->write();
}

void AircraftLink::set_rate(int rate) {
    impl_->host.variables().set(var::RATE, rate);
}

void AircraftLink::advance(double dt) {
    Impl& m = *impl_;
    AircraftView& s = m.s;
    m.clock_s += dt;
    if (!s.on_ground) {
        double diff = std::remainder(m.target_heading - s.heading_deg, 360.0);
        double turn = std::clamp(diff, -TURN_RATE_DEG_S * dt, TURN_RATE_DEG_S * dt);
        s.heading_deg = std::fmod(s.heading_deg + turn + 360.0, 360.0);
        double nm = s.speed_kt * dt / 3600.0;
        s.lat_deg += nm * std::cos(s.heading_deg * DEG) / 60.0;
        s.lon_deg += nm * std::sin(s.heading_deg * DEG) / 60.0 / std::cos(s.lat_deg * DEG);
        double dz = m.target_alt_ft - s.alt_ft;
        double rate = dz == 0 ? 0 : std::copysign(std::max(std::abs(m.target_vs_fpm), 1000.0), dz);
        double change = rate * dt / 60.0;
        if (std::abs(change) > std::abs(dz)) change = dz;
        s.alt_ft += change;
        s.vs_fpm = dt > 0 ? change / dt * 60.0 : 0;
        s.phase = s.vs_fpm > 100 ? "climb" : s.vs_fpm < -100 ? "descent" : "cruise";
    }
    m.write();
}

void AircraftLink::hear(const std::vector<KeyEvent>& events) {
    Impl& m = *impl_;
    for (const KeyEvent& e : events) {
        if (e.id == EVENT_HEADING) m.target_heading = e.value;
        if (e.id == EVENT_VERTICAL_SPEED) m.target_vs_fpm = e.value;
        if (e.id == EVENT_ALTITUDE) m.target_alt_ft = e.value;
    }
}

AircraftView AircraftLink::state() const { return impl_->s; }

std::string AircraftLink::clock_text() const {
    int whole = static_cast<int>(std::fmod(impl_->clock_s, 86400.0));
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", whole / 3600, whole / 60 % 60, whole % 60);
    return buf;
}

} // namespace panelhost::server
