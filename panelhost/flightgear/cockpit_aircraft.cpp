#include "panelhost/flightgear/cockpit_aircraft.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

namespace panelhost::flightgear {

namespace {

using Clock = std::chrono::steady_clock;

// A link being made on its own thread. Shared by that thread and the
// aircraft: whichever ends last frees it.
struct Start {
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
    Clock::time_point began = Clock::now();
    std::mutex mutex;
    bool done = false;             // under mutex, with link and fault
    std::unique_ptr<Link> link;    // the ready link
    std::string fault;             // why it could not be made
};

// The aircraft is FlightGear's outside flight model itself: every frame it
// takes a finished start, then lets the link bring the aircraft to
// FlightGear's state. Until a link is ready the aircraft is held still.
class FlightGearAircraft final : public server::CockpitAircraft, private OutsideFlightModel {
public:
    FlightGearAircraft(Host& host, const LinkOptions& options) : options_(options), flight_(host, aircraft_) {
        // The cockpit paces its own frames: they take FlightGear's latest
        // state without waiting for the next.
        options_.frame_wait_s = 0;
        flight_.set_outside(this);
    }
    ~FlightGearAircraft() override {
        flight_.set_outside(nullptr);
        abandon_start();
    }

    void set_departure(double lat_deg, double lon_deg, double heading_deg) override {
        dep_lat_ = lat_deg;
        dep_lon_ = lon_deg;
        dep_heading_ = heading_deg;
    }
    void park() override { link(); }
    void place_airborne() override { link(); }

    // FlightGear keeps its own time; the cockpit's acceleration becomes its
    // speed-up (a start in progress takes it once ready).
    void set_rate(int rate) override {
        rate_ = rate;
        if (link_ && link_->alive()) link_->set_speed_up(rate);
    }
    void set_frame_seconds(double) override {}

    server::AircraftView state() const override {
        server::AircraftView v = server::view_of(aircraft_);
        server::LinkView& l = v.link;
        std::string name = std::string("FlightGear ") + options_.launch_options.aircraft + ": ";
        if (start_) {
            char text[96];
            std::snprintf(text, sizeof text, "%s (%.0f s)",
                          options_.launch ? "starting FlightGear..." : "connecting to FlightGear...",
                          std::chrono::duration<double>(Clock::now() - start_->began).count());
            l.state = "starting";
            l.text = name + text;
        } else if (link_) {
            l.state = link_->connection() == Connection::Connected ? "connected" : "lost";
            l.text = link_->status();
            if (!link_->autopilot().note().empty()) l.text += "; " + link_->autopilot().note();
            l.startup_s = link_->startup_s();
            l.state_age_mean_s = link_->mean_state_age_s();
            l.state_age_max_s = link_->max_state_age_s();
            l.command_latency_mean_s = link_->mean_command_latency_s();
            l.command_latency_max_s = link_->max_command_latency_s();
        } else {
            l.state = "failed";
            l.text = name + (fault_.empty() ? "not linked" : "failed: " + fault_);
        }
        return v;
    }

    std::string clock_text() const override { return server::clock_text_of(aircraft_); }

private:
    // --- OutsideFlightModel, called from the host's frames ---------------
    void update(Aircraft& aircraft) override {
        if (start_) take_start();
        if (link_) link_->update(aircraft);
    }
    void command(const Aircraft& aircraft, uint32_t id, int32_t value) override {
        if (link_) link_->command(aircraft, id, value);
    }
    bool alive() const override { return link_ && link_->alive(); }

    // Starts linking unless linked (or starting) already: launches at the
    // departure or connects. Meanwhile the aircraft waits there, in the air,
    // as FlightGear will put it.
    void link() {
        if (start_ || (link_ && link_->alive())) return;
        link_.reset();
        fault_.clear();
        const AircraftProfile* profile = find_profile(options_.launch_options.aircraft);
        aircraft_.place_airborne(dep_lat_, dep_lon_, server::AIRBORNE_HEIGHT_FT,
                                 dep_heading_ - aircraft_.settings().magnetic_variation_deg,
                                 profile ? profile->cruise_kt : 0);
        flight_.write_variables();
        LinkOptions o = options_;
        o.launch_options.lat_deg = dep_lat_;
        o.launch_options.lon_deg = dep_lon_;
        o.launch_options.heading_true_deg = dep_heading_;
        o.launch_options.altitude_ft = server::AIRBORNE_HEIGHT_FT;
        o.launch_options.speed_up = rate_;
        start_ = std::make_shared<Start>();
        o.cancelled = start_->cancelled;
        started_rate_ = rate_;
        starter_ = std::thread([start = start_, o] {
            std::unique_ptr<Link> made;
            std::string fault;
            try {
                made = std::make_unique<Link>(o);
            } catch (const std::exception& e) {   // the link's own faults, and the system's
                fault = e.what();
            }
            std::lock_guard lock(start->mutex);
            start->link = std::move(made);
            start->fault = std::move(fault);
            start->done = true;
        });
    }

    // A finished start becomes the link (or its fault); the link is used on
    // the frames' thread only from here on.
    void take_start() {
        {
            std::lock_guard lock(start_->mutex);
            if (!start_->done) return;
            link_ = std::move(start_->link);
            fault_ = start_->fault;
        }
        starter_.join();
        start_.reset();
        if (link_ && rate_ != started_rate_) link_->set_speed_up(rate_);
    }

    // The cockpit goes (or reloads) while FlightGear starts: the start gives
    // up within about a second and stops the FlightGear it launched.
    void abandon_start() {
        if (!start_) return;
        start_->cancelled->store(true);
        starter_.join();
        start_.reset();
    }

    LinkOptions options_;
    Aircraft aircraft_;
    FlightLink flight_;          // after the aircraft: made after it, gone before it
    std::unique_ptr<Link> link_; // after the flight link: taken off it before it goes
    std::shared_ptr<Start> start_;  // a start in progress, or none
    std::thread starter_;        // the thread making it
    std::string fault_;          // why the last start failed
    double dep_lat_ = 0, dep_lon_ = 0, dep_heading_ = 0;
    int rate_ = 1;
    int started_rate_ = 1;       // the speed-up the start was given
};

} // namespace

std::unique_ptr<server::CockpitAircraft> make_cockpit_aircraft(Host& host, const LinkOptions& options) {
    return std::make_unique<FlightGearAircraft>(host, options);
}

} // namespace panelhost::flightgear
