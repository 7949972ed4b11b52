// The panel host's simulated aircraft: a point mass flown by the autopilot
// commands that the gauges send as key events, standing in for the
// simulator's flight model on this machine.
//
// What it models, and what it leaves out:
//   - heading hold: standard-rate turns (3 degrees a second) towards the
//     commanded magnetic heading, the shorter way round;
//   - vertical speed: the commanded rate, flown towards the commanded
//     altitude and eased off as the altitude is captured (an altitude-select
//     autopilot: the rate's size is taken, its direction is always towards
//     the selected altitude);
//   - indicated airspeed as set from outside; true airspeed from the standard
//     atmosphere; the wind (the direction it blows from, true) drifts the
//     aircraft;
//   - fuel burnt by two engines whose readings follow the phase of flight
//     (idle on the ground and in descent, climb power, cruise power), flaps
//     out close to the ground, the parking brake set while parked;
//   - the clock running with simulated time, at a time-acceleration rate.
// No take-off: the aircraft starts parked on the ground or already airborne.
// Reaching the ground in flight ends the flight where it is (it stops).
//
// Units: degrees (latitude north, longitude east -180..180, headings),
// feet, knots, feet per minute, US gallons of fuel, pounds per hour of fuel
// flow, seconds of simulated time. Headings the autopilot takes are
// magnetic; the state also gives the true heading and the ground track.
//
// The model knows nothing of the panel host: write_variables() puts its
// state into a variable store in the simulator's scales, key_event() takes
// the gauges' commands. Everything runs on the caller's thread.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace panelhost {

class VariableStore;

// Key events the autopilot acts on.
namespace key {
constexpr uint32_t HEADING = 0x101fa;        // magnetic heading, whole degrees
constexpr uint32_t VERTICAL_SPEED = 0x101f4; // feet per minute
constexpr uint32_t ALTITUDE = 0x1024c;       // feet
constexpr uint32_t END_OF_ROUTE = 0x10106;   // logged only
constexpr uint32_t PANEL_TOGGLE = 0x10174;   // logged only: a panel shown or hidden

// The name a log shows for one of the events above ("HEADING", "VERT SPEED",
// ...); empty for any other id.
const char* name(uint32_t id);
} // namespace key

constexpr int FUEL_TANKS = 3;
constexpr int ENGINES = 2;

// The world around the aircraft and its loading; changeable at any time.
struct AircraftSettings {
    double magnetic_variation_deg = 0.0;  // east positive
    double wind_from_deg = 0.0;           // true
    double wind_speed_kt = 0.0;
    double ground_elevation_ft = 0.0;
    double time_rate = 1.0;               // simulated seconds per real second
    double fuel_capacity_gal[FUEL_TANKS] = {2050.0, 2050.0, 2180.0}; // left wing, right wing, centre
    double fuel_weight_lb_per_gal = 6.7;
};

// Engine readings, the same for both engines.
struct EngineState {
    double n1_pct = 0.0;
    double n2_pct = 0.0;
    double egt_c = 0.0;
    double fuel_flow_lb_h = 0.0;          // per engine
};

enum class FlightPhase { Parked, Climb, Cruise, Descent, Landed };

struct AircraftState {
    double time_s = 0.0;                  // simulated seconds since the placement
    double lat_deg = 0.0;
    double lon_deg = 0.0;                 // east positive, -180..180
    double altitude_ft = 0.0;
    double heading_true_deg = 0.0;        // 0..360
    double heading_mag_deg = 0.0;         // 0..360
    double track_true_deg = 0.0;          // over the ground
    double vertical_speed_fpm = 0.0;
    double airspeed_kt = 0.0;             // indicated
    double true_airspeed_kt = 0.0;
    double ground_speed_kt = 0.0;
    bool on_ground = false;
    bool parked = false;                  // parking brake set
    FlightPhase phase = FlightPhase::Parked;
    double fuel_gal[FUEL_TANKS] = {};
    EngineState engine;
    double flaps_handle = 0.0;            // 0..16383

    // Autopilot: what the gauges last commanded.
    double selected_heading_mag_deg = 0.0;
    double selected_vertical_speed_fpm = 0.0;
    double selected_altitude_ft = 0.0;
};

// One point of the flight path, for plots.
struct TrackPoint {
    double time_s;
    double lat_deg, lon_deg;
    double altitude_ft;
    double heading_mag_deg;
    double vertical_speed_fpm;
    double ground_speed_kt;
};

// A key event as the aircraft heard it.
struct HeardEvent {
    double time_s;
    uint32_t id;
    int32_t value;
    bool acted;                           // an autopilot command; false: only logged
};

class Aircraft {
public:
    Aircraft();

    // ---- Placement (each clears the flight so far: time, track, events) ----
    // Airborne at a place, altitude, magnetic heading and indicated airspeed,
    // the autopilot holding that heading and altitude.
    void place_airborne(double lat_deg, double lon_deg, double altitude_ft, double heading_mag_deg,
                        double airspeed_kt);
    // Parked on the ground at the ground elevation, engines at idle.
    void place_on_ground(double lat_deg, double lon_deg, double heading_mag_deg);
    // Back to the last placement.
    void reset();

    // ---- The world and the clock --------------------------------------------
    AircraftSettings& settings() { return settings_; }
    const AircraftSettings& settings() const { return settings_; }
    void set_airspeed(double knots);          // indicated; ignored while on the ground
    void set_fuel(const double gallons[FUEL_TANKS]); // each cut to its tank's capacity
    void set_fuel_fraction(double fraction);  // of every tank's capacity
    // Sets the clock to a time of day now; it runs on from there with the
    // simulated time (placements do not move it back).
    void set_clock(int hours, int minutes, int seconds);
    void set_paused(bool paused) { paused_ = paused; }
    bool paused() const { return paused_; }

    // ---- Running ---------------------------------------------------------------
    // Moves on by `real_seconds` of host time, that is real_seconds x rate of
    // simulated time (nothing while paused).
    void advance(double real_seconds);
    // Moves on by simulated seconds, whatever the rate (nothing while paused).
    void advance_simulated(double seconds);

    // ---- Flown by an outside flight model ------------------------------------
    // Takes the state another flight model computed (a simulator linked to
    // the host), instead of advance(): position, motion, engines, fuel and
    // the world around it (wind, magnetic variation, ground, capacities,
    // rate), and the clock as a time of day. What the gauges last commanded
    // (the selected_* fields) stays as heard; the track and the flight log
    // go on as in flight.
    void follow(const AircraftState& state, const AircraftSettings& world, double clock_seconds_of_day);

    // A key event from a gauge. Returns true when the autopilot acted on it;
    // every event is kept in events() and the flight log either way.
    bool key_event(uint32_t id, int32_t value);

    // ---- Reading --------------------------------------------------------------
    const AircraftState& state() const { return state_; }
    // Clock time of day, seconds since midnight (whole seconds are what the
    // simulator's clock variables show).
    double clock_seconds_of_day() const;
    const std::vector<TrackPoint>& track() const { return track_; }
    const std::vector<HeardEvent>& events() const { return events_; }
    // Great-circle distance from the aircraft to a point, nautical miles.
    double distance_to_nm(double lat_deg, double lon_deg) const;

    // Every variable the gauges read, in the simulator's scales.
    void write_variables(VariableStore& store) const;

    // ---- Flight log -------------------------------------------------------------
    // CSV rows to `out` from now on (null stops): a header, then one row per
    // `log_interval_s` of simulated time and one per key event heard.
    void log_to(std::ostream* out, double log_interval_s = 1.0);

    // Points kept in track(): one every `interval` simulated seconds; when
    // the list reaches its limit every other point is dropped and the
    // interval doubled, so a long flight keeps its whole shape.
    static constexpr double TRACK_INTERVAL_S = 5.0;
    static constexpr size_t TRACK_LIMIT = 20000;

private:
    void step(double dt);                     // one integration step, simulated seconds
    void update_engines(double dt);
    void ground_vector(double* north_kt, double* east_kt);
    void record_track();
    void log_state_row();
    void log_row(const HeardEvent* event);

    AircraftSettings settings_;
    AircraftState state_;
    AircraftState placed_;                    // state at the last placement
    double start_clock_s_ = 12 * 3600.0;      // time of day at simulated time 0
    bool paused_ = false;

    std::vector<TrackPoint> track_;
    double track_interval_s_ = TRACK_INTERVAL_S;
    double next_track_s_ = 0.0;
    std::vector<HeardEvent> events_;

    std::ostream* log_ = nullptr;
    double log_interval_s_ = 1.0;
    double next_log_s_ = 0.0;
};

// "Parked", "Climb", ...
const char* phase_name(FlightPhase phase);
// The phase of an aircraft in the air by its vertical speed.
FlightPhase phase_of_flight(double vertical_speed_fpm);

} // namespace panelhost
