#include "panelhost/aircraft/flight.h"

#include <cmath>
#include <limits>
#include <sstream>

namespace panelhost {

FlightLink::FlightLink(Host& host, Aircraft& aircraft) : host_(host), aircraft_(aircraft) {
    host_.set_frame_hooks(
        [this] {
            if (outside_)
                outside_->update(aircraft_);
            else if (frame_seconds_)
                aircraft_.advance_simulated(*frame_seconds_);
            else
                aircraft_.advance(1.0 / FRAMES_PER_SECOND);
            aircraft_.write_variables(host_.variables());
        },
        [this](const KeyEvent& e) {
            aircraft_.key_event(e.id, e.value);
            if (outside_) outside_->command(aircraft_, e.id, e.value);
        });
    write_variables();
}

FlightLink::~FlightLink() { host_.set_frame_hooks(nullptr, nullptr); }

void FlightLink::write_variables() { aircraft_.write_variables(host_.variables()); }

int FlightLink::frames_for(double seconds) const {
    double rate = aircraft_.settings().time_rate;
    if (!(rate > 0.0) || !(seconds > 0.0)) return 0;
    // A hair under a whole frame still needs that frame; rounding noise of a
    // whole number of frames does not add one.
    const double frames = std::ceil(seconds * FRAMES_PER_SECOND / rate - 1e-9);
    // More frames than an int counts (over three years of simulated time at
    // rate 1) is no flight anyone waits for: refused, not converted out of range.
    if (!(frames <= static_cast<double>(std::numeric_limits<int>::max()))) {
        std::ostringstream what;
        what << "flying " << seconds << " s at rate " << rate << " takes more frames than a run counts";
        throw HostError(what.str());
    }
    return static_cast<int>(frames);
}

void FlightLink::fly(double seconds) {
    fly_until([] { return false; }, seconds);
}

bool FlightLink::fly_until(const std::function<bool()>& reached, double max_seconds, double* flown_s) {
    double start = aircraft_.state().time_s;
    if (outside_) {
        // The outside model keeps its own time: frames run until its clock
        // has moved on far enough, or it stops delivering.
        bool done = false;
        while (!done && outside_->alive() && aircraft_.state().time_s - start < max_seconds) {
            host_.frame();
            done = reached();
        }
        if (flown_s) *flown_s = aircraft_.state().time_s - start;
        return done;
    }
    int frames = frames_for(max_seconds);
    bool done = false;
    for (int i = 0; i < frames && !done; ++i) {
        host_.frame();
        done = reached();
    }
    if (flown_s) *flown_s = aircraft_.state().time_s - start;
    return done;
}

} // namespace panelhost
