// The aircraft the cockpit flies, as the simulation thread sees it: where it
// starts, how it is placed, how the frames move it, and what the page shows
// of it.
//
// The seam. The simulation thread knows an aircraft only through this
// interface; CockpitConfig::aircraft chooses which one is made (the built-in
// simulated aircraft by default, another flight model through a link of its
// own). An implementation joins the host's frames through Host::set_frame_hooks
// when made (before each frame: move on and write the variables the gauges
// read; each key event: act on it) and leaves them when destroyed. Every call
// comes from the simulation thread, between frames of the host it was made
// for. A placement it cannot do throws std::runtime_error; the command then
// fails with that message.
#pragma once

#include "panelhost/core/panel_host.h"

#include <functional>
#include <memory>
#include <string>

namespace panelhost {
class Aircraft;
}

namespace panelhost::server {

// Which flight model flies the aircraft, and how its link fares.
struct LinkView {
    std::string state = "built-in";     // "built-in", "starting", "connected", "lost" or "failed"
    std::string text = "built-in";      // one line for the pilot: the model, its state, why it failed
    // Figures of a linked model, real seconds (-1: not measured yet).
    double startup_s = -1;              // from the placement until its first state arrived
    double state_age_mean_s = -1;       // age of the newest state when a frame took it
    double state_age_max_s = -1;
    double command_latency_mean_s = -1; // a command sent until the model's state shows it
    double command_latency_max_s = -1;
};

struct AircraftView {
    double lat_deg = 0, lon_deg = 0;     // north, east positive (-180..180)
    double alt_ft = 0;
    double heading_deg = 0;              // true
    double heading_mag_deg = 0;          // magnetic, as the autopilot and scripts take it
    double speed_kt = 0;                 // indicated airspeed
    double ground_speed_kt = 0;
    double vs_fpm = 0;
    bool on_ground = true;
    std::string phase;                   // "Parked", "Climb", "Cruise", "Descent", ...
    double flight_time_s = 0;            // simulated seconds since the last placement
    double clock_s = 0;                  // the simulator's clock, seconds since midnight
    LinkView link;
};

// Height and speed when the aircraft is put in the air above the departure.
constexpr double AIRBORNE_HEIGHT_FT = 3000;
constexpr double AIRBORNE_SPEED_KT = 250;
// Clock at the start: the simulator's morning.
constexpr int START_HOURS = 9, START_MINUTES = 0;

class CockpitAircraft {
public:
    virtual ~CockpitAircraft() = default;

    // The departure airport and the heading towards the destination (true
    // degrees) that placing the aircraft uses.
    virtual void set_departure(double lat_deg, double lon_deg, double heading_deg) = 0;
    virtual void park() = 0;                 // on the ground at the departure, brake set
    virtual void place_airborne() = 0;       // in the air above the departure

    virtual void set_rate(int rate) = 0;     // time acceleration, shown as RATE
    // Simulated seconds each following frame moves the aircraft on; 0 for
    // frames that only show what a click changed.
    virtual void set_frame_seconds(double sim_seconds) = 0;

    virtual AircraftView state() const = 0;
    virtual std::string clock_text() const = 0;   // "hh:mm:ss"

    // The lines of a scenario script (the aircraft's commands,
    // docs/SCENARIOS.md) that put a script's aircraft where the last
    // placement put this one: made afresh (`fresh`: at the cockpit's start
    // or reset, which also set its clock, fuel and rate) or placed again.
    // Figures are written to read back bit for bit, so `panelhost run` flies
    // on from the very same state. Empty for a flight model no script can
    // fly (a linked simulator): its session cannot be saved.
    virtual std::string placement_script(bool fresh) const {
        (void)fresh;
        return {};
    }
};

using AircraftFactory = std::function<std::unique_ptr<CockpitAircraft>(Host& host)>;

// The panel host's simulated aircraft (panelhost/aircraft) through its
// FlightLink.
std::unique_ptr<CockpitAircraft> make_simulated_aircraft(Host& host);

// What the page shows of a panel host aircraft (whichever model flies it),
// and its clock as "hh:mm:ss".
AircraftView view_of(const Aircraft& aircraft);
std::string clock_text_of(const Aircraft& aircraft);

} // namespace panelhost::server
