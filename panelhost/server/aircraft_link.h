// The cockpit's hold on the simulated aircraft: where it starts, how it is
// placed, how simulated time moves it, and what the page shows of it.
//
// Everything here runs on the cockpit's simulation thread, between frames of
// the host it was made for.
#pragma once

#include "panelhost/core/panel_host.h"

#include <memory>
#include <string>
#include <vector>

namespace panelhost::server {

struct AircraftView {
    double lat_deg = 0, lon_deg = 0;     // north, east positive (-180..180)
    double alt_ft = 0;
    double heading_deg = 0;              // true
    double speed_kt = 0;                 // indicated airspeed
    double ground_speed_kt = 0;
    double vs_fpm = 0;
    bool on_ground = true;
    std::string phase;                   // "parked", "climb", "cruise", "descent", ...
};

// Height and speed when the aircraft is put in the air above the departure.
constexpr double AIRBORNE_HEIGHT_FT = 3000;
constexpr double AIRBORNE_SPEED_KT = 250;
// Clock at the start: the simulator's morning.
constexpr int START_HOURS = 9, START_MINUTES = 0;

class AircraftLink {
public:
    explicit AircraftLink(Host& host);
    ~AircraftLink();

    // The departure airport and the heading towards the destination (true
    // degrees) that placing the aircraft uses.
    void set_departure(double lat_deg, double lon_deg, double heading_deg);

    void park();                         // on the ground at the departure, brake set
    void place_airborne();               // in the air above the departure

    void set_rate(int rate);             // time acceleration, shown as RATE
    void advance(double sim_seconds);    // moves aircraft and clock
    // The key events the gauges sent during the last frame.
    void hear(const std::vector<KeyEvent>& events);

    AircraftView state() const;
    std::string clock_text() const;      // "hh:mm:ss"

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace panelhost::server
