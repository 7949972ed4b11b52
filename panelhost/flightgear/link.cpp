// The link as the host's outside flight model: start-up (launch or connect,
// wait for the flight model, engage the autopilot), every frame's state, the
// gauges' commands, loss and reconnection.
#include "panelhost/flightgear/flightgear.h"

#include "panelhost/core/panel_host.h"

#include <cmath>
#include <cstdio>
#include <thread>

namespace panelhost::flightgear {

namespace {

using Clock = std::chrono::steady_clock;

constexpr double PROPERTY_CONNECT_S = 10.0;
// How often (real seconds) flaps, throttle and speed-up are compared with
// what FlightGear shows, and set again where they differ: the aircraft's own
// scripts set them back after the autopilot took over.
constexpr double CHECK_CONTROLS_EVERY_S = 3.0;
// A heading counts as seen back when the state shows it within this much.
constexpr double HEADING_SEEN_DEG = 0.05;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

} // namespace

Link::Link(const LinkOptions& options)
    : options_(options),
      profile_(find_profile(options.launch ? options.launch_options.aircraft : options.aircraft)),
      autopilot_(profile_ ? *profile_ : profiles().front()) {
    std::string aircraft = options.launch ? options.launch_options.aircraft : options.aircraft;
    if (!profile_) throw HostError("no performance profile for the FlightGear aircraft " + aircraft + " (known: c172p)");
    auto start = Clock::now();
    double timeout_s = options.ready_timeout_s;
    properties_.watch(options_.cancelled.get());
    if (options_.launch) {
        receiver_.listen("127.0.0.1", 0);
        options_.host = "127.0.0.1";
        options_.property_port = launcher_.start(options_.launch_options, receiver_.port());
        options_.state_port = receiver_.port();
    } else {
        receiver_.listen("127.0.0.1", options_.state_port);
    }
    // The property server opens early in FlightGear's start; the flight
    // model is ready much later.
    std::string where = options_.host + ":" + std::to_string(options_.property_port);
    std::string log = launcher_.log_path().empty() ? "" : " (its output: " + launcher_.log_path() + ")";
    for (;;) {
        if (cancelled()) throw HostError("the start of FlightGear was cancelled");
        if (options_.launch && !launcher_.running())
            throw HostError("FlightGear stopped while starting" + log);
        double left = timeout_s - seconds_since(start);
        if (left <= 0)
            throw HostError("FlightGear's flight model was not ready within " + std::to_string(static_cast<int>(timeout_s)) +
                            " s at " + where + log);
        try {
            if (!properties_.connected() && !properties_.connect(options_.host, options_.property_port,
                                                                 std::min(left, PROPERTY_CONNECT_S)))
                continue;
            if (properties_.get("/sim/fdm-initialized", std::max(1.0, std::min(left, 30.0))) == "true") break;
        } catch (const HostError&) {
            properties_.close();   // tried again while time is left
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    bool arrived = wait_for_state(std::max(5.0, timeout_s - seconds_since(start)));
    if (cancelled()) throw HostError("the start of FlightGear was cancelled");
    if (!arrived)
        throw HostError("FlightGear's flight model is ready but no state arrives on UDP port " +
                        std::to_string(options_.state_port) + " (is it started with --generic=socket,out,20,HOST," +
                        std::to_string(options_.state_port) + ",udp," + PROTOCOL_NAME + " and --data=DIR?)" + log);
    startup_s_ = seconds_since(start);
    connection_ = Connection::Connected;
    if (options_.launch) launcher_.keep_navdata_cache();
}

Link::~Link() {
    properties_.close();
    launcher_.stop();
}

bool Link::wait_for_state(double timeout_s) {
    auto start = Clock::now();
    Sample s;
    while (seconds_since(start) < timeout_s && !cancelled()) {
        if (receiver_.receive(&s, 0.5)) {
            last_ = s;
            have_sample_ = true;
            last_state_at_ = Clock::now();
            return true;
        }
    }
    return false;
}

bool Link::alive() const {
    return connection_ == Connection::Connected ||
           (connection_ == Connection::Lost && have_sample_ && seconds_since(last_state_at_) < options_.give_up_after_s);
}

std::string Link::status() const {
    std::string s = std::string("FlightGear ") + profile_->name + ": ";
    switch (connection_) {
    case Connection::Connecting: return s + "connecting";
    case Connection::Connected: return s + "connected";
    case Connection::Lost: return s + "lost (" + fault_ + ")";
    }
    return s;
}

void Link::update(Aircraft& aircraft) {
    Sample s;
    if (receiver_.receive(&s, options_.frame_wait_s)) {
        last_ = s;
        have_sample_ = true;
        last_state_at_ = Clock::now();
        if (connection_ == Connection::Lost) {
            connection_ = Connection::Connected;
            fault_.clear();
        }
        if (awaited_heading_deg_ >= 0 && std::fabs(s.ap_true_heading_deg - awaited_heading_deg_) <= HEADING_SEEN_DEG) {
            double latency = seconds_since(awaited_since_);
            max_latency_s_ = std::max(max_latency_s_, latency);
            latency_sum_s_ += latency;
            ++latency_count_;
            awaited_heading_deg_ = -1;
        }
    } else if (connection_ == Connection::Connected && seconds_since(last_state_at_) > options_.lost_after_s) {
        connection_ = Connection::Lost;
        char why[96];
        std::snprintf(why, sizeof why, "no state for %.0f s", seconds_since(last_state_at_));
        fault_ = why;
    }
    if (!have_sample_) return;
    if (connection_ == Connection::Connected) {
        double age = seconds_since(last_state_at_);
        max_age_s_ = std::max(max_age_s_, age);
        age_sum_s_ += age;
        ++age_count_;
    }
    if (start_elapsed_s_ < 0) start_elapsed_s_ = last_.elapsed_s;
    Converted c = to_aircraft(last_, start_elapsed_s_);
    aircraft.follow(c.state, c.world, c.clock_s);
    if (connection_ != Connection::Connected) return;
    if (!engaged_) {
        engage(aircraft);
    } else if (seconds_since(sent_all_at_) > CHECK_CONTROLS_EVERY_S) {
        // Only what FlightGear shows otherwise: the property server takes a
        // few lines a second, and every line waits behind the last.
        sent_all_at_ = Clock::now();
        send(autopilot_.controls_again(last_));
        if (speed_up_ > 0 && std::fabs(last_.speed_up - speed_up_) > 0.01) set_speed_up(speed_up_);
    }
}

// The autopilot takes over holding what the aircraft does now, until the
// gauges command otherwise.
void Link::engage(Aircraft& a) {
    engaged_ = true;
    const AircraftState& s = a.state();
    a.key_event(key::HEADING, static_cast<int32_t>(std::lround(s.heading_mag_deg)) % 360);
    a.key_event(key::ALTITUDE, static_cast<int32_t>(std::lround(s.altitude_ft)));
    autopilot_.reset();
    send(autopilot_.update(a.state(), a.settings().magnetic_variation_deg));
    // FlightGear takes --speed at its start but sets 1 again while it
    // starts up: the speed-up asked for is set once it is ready.
    if (options_.launch && speed_up_ <= 0) speed_up_ = options_.launch_options.speed_up;
    if (speed_up_ > 0) set_speed_up(speed_up_);
    sent_all_at_ = Clock::now();
}

void Link::command(const Aircraft& aircraft, uint32_t id, int32_t) {
    if (id != key::HEADING && id != key::VERTICAL_SPEED && id != key::ALTITUDE) return;
    if (connection_ != Connection::Connected) return;
    send(autopilot_.update(aircraft.state(), aircraft.settings().magnetic_variation_deg));
}

void Link::send(const std::vector<PropertySet>& sets) {
    try {
        for (const PropertySet& p : sets) {
            properties_.set(p.path, p.value);
            if (p.path == "/autopilot/settings/true-heading-deg" && p.value != heading_sent_) {
                heading_sent_ = p.value;
                awaited_heading_deg_ = std::stod(p.value);
                awaited_since_ = Clock::now();
            }
        }
    } catch (const HostError& e) {
        connection_ = Connection::Lost;
        fault_ = e.what();
        autopilot_.reset();   // everything again once reconnected
    }
}

bool Link::reconnect(double timeout_s) {
    if (connection_ == Connection::Connected && properties_.connected()) return true;
    if (!properties_.connect(options_.host, options_.property_port, timeout_s)) {
        fault_ = "no property server at " + options_.host + ":" + std::to_string(options_.property_port);
        return false;
    }
    if (!wait_for_state(timeout_s)) {
        fault_ = "no state on UDP port " + std::to_string(options_.state_port);
        return false;
    }
    connection_ = Connection::Connected;
    fault_.clear();
    autopilot_.reset();
    engaged_ = false;   // the autopilot is set up afresh at the next frame
    return true;
}

void Link::set_speed_up(double factor) {
    speed_up_ = factor;
    char v[32];
    std::snprintf(v, sizeof v, "%g", factor);
    send({{"/sim/speed-up", v}});
}

} // namespace panelhost::flightgear
