#include "panelhost/flightgear/cockpit_aircraft.h"

#include <stdexcept>

namespace panelhost::flightgear {

namespace {

class FlightGearAircraft final : public server::CockpitAircraft {
public:
    FlightGearAircraft(Host& host, const LinkOptions& options) : options_(options), flight_(host, aircraft_) {
        // The cockpit paces its own frames: they take FlightGear's latest
        // state without waiting for the next.
        options_.frame_wait_s = 0;
    }
    ~FlightGearAircraft() override { flight_.set_outside(nullptr); }

    void set_departure(double lat_deg, double lon_deg, double heading_deg) override {
        dep_lat_ = lat_deg;
        dep_lon_ = lon_deg;
        dep_heading_ = heading_deg;
    }
    void park() override { link(); }
    void place_airborne() override { link(); }

    // FlightGear keeps its own time; the cockpit's acceleration becomes its
    // speed-up.
    void set_rate(int rate) override {
        rate_ = rate;
        if (link_ && link_->alive()) link_->set_speed_up(rate);
    }
    void set_frame_seconds(double) override {}

    server::AircraftView state() const override {
        server::AircraftView v = server::view_of(aircraft_);
        if (!link_) {
            v.link = "FlightGear: not linked" + (fault_.empty() ? std::string() : " (" + fault_ + ")");
        } else {
            v.link = link_->status();
            if (!link_->autopilot().note().empty()) v.link += "; " + link_->autopilot().note();
        }
        return v;
    }

    std::string clock_text() const override { return server::clock_text_of(aircraft_); }

private:
    // Links when not linked (or lost): launches at the departure or connects.
    void link() {
        if (link_ && link_->alive()) return;
        flight_.set_outside(nullptr);
        link_.reset();
        LinkOptions o = options_;
        o.launch_options.lat_deg = dep_lat_;
        o.launch_options.lon_deg = dep_lon_;
        o.launch_options.heading_true_deg = dep_heading_;
        o.launch_options.altitude_ft = server::AIRBORNE_HEIGHT_FT;
        o.launch_options.speed_up = rate_;
        try {
            link_ = std::make_unique<Link>(o);
        } catch (const HostError& e) {
            fault_ = e.what();
            throw std::runtime_error(fault_);
        }
        fault_.clear();
        flight_.set_outside(link_.get());
    }

    LinkOptions options_;
    Aircraft aircraft_;
    FlightLink flight_;          // after the aircraft: made after it, gone before it
    std::unique_ptr<Link> link_; // after the flight link: taken off it before it goes
    std::string fault_;          // why the last linking failed
    double dep_lat_ = 0, dep_lon_ = 0, dep_heading_ = 0;
    int rate_ = 1;
};

} // namespace

std::unique_ptr<server::CockpitAircraft> make_cockpit_aircraft(Host& host, const LinkOptions& options) {
    return std::make_unique<FlightGearAircraft>(host, options);
}

} // namespace panelhost::flightgear
