/*
 * Simulates one aircraft, placed on the ground or in the air, whose autopilot holds a selected
 * heading, altitude and vertical speed. advance turns real seconds into simulated seconds and
 * splits them into steps of at most a quarter second. Each step turns the aircraft, climbs or
 * descends it, moves it over the ground with the wind, picks a flight phase, and eases the engine
 * readings and fuel burn towards that phase's targets. placed_ keeps the placement so reset can
 * restart the same flight. A thinned track of sampled points and an optional CSV log follow the
 * state, and write_variables copies the state into a VariableStore.
 */
#include "panelhost/aircraft/aircraft.h"

#include "panelhost/core/variables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>

namespace panelhost {

namespace {

constexpr double PI = 3.141592653589793;
constexpr double DEG = PI / 180.0;
constexpr double SECONDS_PER_DAY = 24 * 3600.0;
constexpr double SECONDS_PER_HOUR = 3600.0;
constexpr double NM_PER_DEGREE = 60.0;            // one minute of arc is one nautical mile

// Integration: the longest step of simulated time. Short enough that a
// standard-rate turn and an altitude capture stay smooth at any rate.
constexpr double MAX_STEP_S = 0.25;

constexpr double TURN_RATE_DEG_S = 3.0;           // standard rate
// The altitude capture eases the vertical speed off over this time: the rate
// is the remaining height over it, but never more than the commanded rate.
constexpr double CAPTURE_TIME_S = 10.0;
// Within half a foot of the selected altitude, step snaps onto it and zeroes the vertical speed.
constexpr double CAPTURED_FT = 0.5;

// Phases by vertical speed (feet per minute).
constexpr double CLIMB_FPM = 300.0;
// phase_of_flight treats anything from -300 to +300 fpm inclusive as cruise.
constexpr double DESCENT_FPM = -300.0;

// Standard atmosphere: density ratio below and above the tropopause.
constexpr double TROPOPAUSE_FT = 36089.0;
constexpr double LAPSE_PER_FT = 6.87559e-6;
constexpr double DENSITY_EXPONENT = 4.2559;
constexpr double TROPOPAUSE_DENSITY = 0.2971;
constexpr double STRATOSPHERE_SCALE_FT = 20806.0;

// Engine readings by phase (twin-engine airliner of the A320's class).
// Fuel flows are at sea level; they fall with the air's density (see below).
struct EngineTargets {
    FlightPhase phase;
    double n1_pct, n2_pct, egt_c, fuel_flow_lb_h;
};
// targets_for searches this table in order; a phase missing from it falls back to the first row.
constexpr EngineTargets ENGINE_TARGETS[] = {
    // phase                n1 %   n2 %   EGT C  fuel flow lb/h per engine
    {FlightPhase::Parked,   19.5,  58.5,  390.0, 650.0},
    {FlightPhase::Landed,   19.5,  58.5,  400.0, 650.0},
    {FlightPhase::Descent,  28.0,  66.0,  430.0, 900.0},   // flight idle
    {FlightPhase::Climb,    91.5,  96.0,  770.0, 6500.0},
    {FlightPhase::Cruise,   82.0,  90.5,  640.0, 3600.0},
};
// update_engines closes the fraction 1-exp(-dt/5) of the gap each step: with dt 0.25 that is about
// 4.9%, and after 5 s about 63% of the gap.
constexpr double ENGINE_TIME_CONSTANT_S = 5.0;
// Share of the sea-level fuel flow that stays at any altitude; the rest falls
// in proportion to the air's density.
constexpr double FUEL_FLOW_FLOOR = 0.6;

// Flaps: out (handle 8192, the picture with the legend 2) up to 1500 ft above
// the ground, retracting evenly to up at 3500 ft.
constexpr double FLAPS_OUT_HANDLE = 8192.0;
// Example: at 2500 ft above the ground, flaps_for_height gives 8192*(3500-2500)/(3500-1500) =
// 4096.
constexpr double FLAPS_FULL_BELOW_FT = 1500.0;
constexpr double FLAPS_UP_ABOVE_FT = 3500.0;

// The constructor fills each tank to 60% of its capacity before the first placement.
constexpr double DEFAULT_FUEL_FRACTION = 0.6;

// std::fmod keeps the sign of its argument, so -30 becomes 330.
double wrap360(double deg) {
    double d = std::fmod(deg, 360.0);
    return d < 0 ? d + 360.0 : d;
}

// 190 becomes -170; exactly 180 stays 180.
double wrap180(double deg) {
    double d = wrap360(deg);
    return d > 180.0 ? d - 360.0 : d;
}

double density_ratio(double altitude_ft) {
    // Negative altitudes count as sea level (ratio 1). The branches meet at the tropopause:
    // (1-6.87559e-6*36089)^4.2559 is about 0.2971.
    if (altitude_ft < TROPOPAUSE_FT) return std::pow(1.0 - LAPSE_PER_FT * std::max(altitude_ft, 0.0), DENSITY_EXPONENT);
    return TROPOPAUSE_DENSITY * std::exp(-(altitude_ft - TROPOPAUSE_FT) / STRATOSPHERE_SCALE_FT);
}

const EngineTargets& targets_for(FlightPhase phase) {
    for (const auto& t : ENGINE_TARGETS)
        if (t.phase == phase) return t;
    return ENGINE_TARGETS[0];
}

double flaps_for_height(double height_ft) {
    if (height_ft <= FLAPS_FULL_BELOW_FT) return FLAPS_OUT_HANDLE;
    if (height_ft >= FLAPS_UP_ABOVE_FT) return 0.0;
    return FLAPS_OUT_HANDLE * (FLAPS_UP_ABOVE_FT - height_ft) / (FLAPS_UP_ABOVE_FT - FLAPS_FULL_BELOW_FT);
}

} // namespace

// Returns an empty name for an id that is not in the table.
const char* key::name(uint32_t id) {
    static const struct {
        uint32_t id;
        const char* name;   // as the cockpit's event log shows it
    } NAMES[] = {
        {HEADING, "HEADING"},           {VERTICAL_SPEED, "VERT SPEED"}, {ALTITUDE, "ALTITUDE"},
        {END_OF_ROUTE, "END OF ROUTE"}, {PANEL_TOGGLE, "PANEL TOGGLE"},
    };
    for (const auto& n : NAMES)
        if (n.id == id) return n.name;
    return "";
}

const char* phase_name(FlightPhase phase) {
    switch (phase) {
    case FlightPhase::Parked: return "Parked";
    case FlightPhase::Climb: return "Climb";
    case FlightPhase::Cruise: return "Cruise";
    case FlightPhase::Descent: return "Descent";
    case FlightPhase::Landed: return "Landed";
    }
    // Reached only for a value outside the enum's named cases.
    return "?";
}

FlightPhase phase_of_flight(double vertical_speed_fpm) {
    // The bounds are strict, so exactly 300 fpm counts as cruise.
    if (vertical_speed_fpm > CLIMB_FPM) return FlightPhase::Climb;
    if (vertical_speed_fpm < DESCENT_FPM) return FlightPhase::Descent;
    return FlightPhase::Cruise;
}

Aircraft::Aircraft() {
    // Fuel is set first because each placement copies the tanks from the current state_ into the
    // new state.
    set_fuel_fraction(DEFAULT_FUEL_FRACTION);
    place_on_ground(0.0, 0.0, 0.0);
}

// ---------------------------------------------------------------------------
// Placement

void Aircraft::place_airborne(double lat_deg, double lon_deg, double altitude_ft, double heading_mag_deg,
                              double airspeed_kt) {
    // Taken while state_ still holds the old flight, since clock_seconds_of_day adds the old
    // time_s.
    start_clock_s_ = clock_seconds_of_day();
    AircraftState s;
    s.lat_deg = lat_deg;
    s.lon_deg = wrap180(lon_deg);
    // The aircraft is never placed below the ground elevation.
    s.altitude_ft = std::max(altitude_ft, settings_.ground_elevation_ft);
    s.heading_mag_deg = wrap360(heading_mag_deg);
    s.heading_true_deg = wrap360(heading_mag_deg + settings_.magnetic_variation_deg);
    s.track_true_deg = s.heading_true_deg;
    s.airspeed_kt = std::max(airspeed_kt, 0.0);
    s.phase = FlightPhase::Cruise;
    s.selected_heading_mag_deg = s.heading_mag_deg;
    s.selected_altitude_ft = s.altitude_ft;
    // Fuel carries over from the current state into the new placement.
    std::copy(std::begin(state_.fuel_gal), std::end(state_.fuel_gal), s.fuel_gal);
    const EngineTargets& t = targets_for(s.phase);
    s.engine = {t.n1_pct, t.n2_pct, t.egt_c, t.fuel_flow_lb_h};
    s.flaps_handle = flaps_for_height(s.altitude_ft - settings_.ground_elevation_ft);
    state_ = s;
    double north = 0, east = 0;
    // Called only to fill in true airspeed, ground speed and track before the state is saved in
    // placed_; the returned components are discarded.
    ground_vector(&north, &east);
    placed_ = state_;
    reset();
}

void Aircraft::place_on_ground(double lat_deg, double lon_deg, double heading_mag_deg) {
    start_clock_s_ = clock_seconds_of_day();
    AircraftState s;
    s.lat_deg = lat_deg;
    s.lon_deg = wrap180(lon_deg);
    s.altitude_ft = settings_.ground_elevation_ft;
    s.heading_mag_deg = wrap360(heading_mag_deg);
    s.heading_true_deg = wrap360(heading_mag_deg + settings_.magnetic_variation_deg);
    s.track_true_deg = s.heading_true_deg;
    s.on_ground = true;
    s.parked = true;
    // The airspeed stays at the state's default because set_airspeed does nothing on the ground.
    s.phase = FlightPhase::Parked;
    s.selected_heading_mag_deg = s.heading_mag_deg;
    s.selected_altitude_ft = s.altitude_ft;
    std::copy(std::begin(state_.fuel_gal), std::end(state_.fuel_gal), s.fuel_gal);
    const EngineTargets& t = targets_for(s.phase);
    s.engine = {t.n1_pct, t.n2_pct, t.egt_c, t.fuel_flow_lb_h};
    state_ = s;
    placed_ = s;
    reset();
}

// Restores placed_, clears the track and events, and undoes any doubling of the track interval
// made by thinning. It then records the first track point and, when logging, a first row.
void Aircraft::reset() {
    // The clock runs on: simulated time restarts from 0 at the time of day now.
    start_clock_s_ = clock_seconds_of_day();
    state_ = placed_;
    state_.time_s = 0.0;
    track_.clear();
    events_.clear();
    track_interval_s_ = TRACK_INTERVAL_S;
    next_track_s_ = 0.0;
    next_log_s_ = 0.0;
    record_track();
    if (log_) log_state_row();
}

void Aircraft::set_airspeed(double knots) {
    if (state_.on_ground) return;
    // Changes only state_, so a reset brings back the placed airspeed.
    state_.airspeed_kt = std::max(knots, 0.0);
}

// Each tank is clamped to [0, capacity] and written to placed_ as well, so a reset keeps the new
// fuel.
void Aircraft::set_fuel(const double gallons[FUEL_TANKS]) {
    for (int i = 0; i < FUEL_TANKS; ++i) {
        double g = std::clamp(gallons[i], 0.0, settings_.fuel_capacity_gal[i]);
        state_.fuel_gal[i] = g;
        placed_.fuel_gal[i] = g;
    }
}

void Aircraft::set_fuel_fraction(double fraction) {
    double g[FUEL_TANKS];
    // A fraction above 1 or below 0 is clamped per tank by set_fuel.
    for (int i = 0; i < FUEL_TANKS; ++i) g[i] = settings_.fuel_capacity_gal[i] * fraction;
    set_fuel(g);
}

void Aircraft::set_clock(int hours, int minutes, int seconds) {
    // The clock as it stands now becomes the given time of day.
    double start = std::fmod(hours * 3600.0 + minutes * 60.0 + seconds - state_.time_s, SECONDS_PER_DAY);
    start_clock_s_ = start < 0 ? start + SECONDS_PER_DAY : start;
}

double Aircraft::clock_seconds_of_day() const { return std::fmod(start_clock_s_ + state_.time_s, SECONDS_PER_DAY); }

// ---------------------------------------------------------------------------
// Running

void Aircraft::advance(double real_seconds) { advance_simulated(real_seconds * settings_.time_rate); }

void Aircraft::advance_simulated(double seconds) {
    // A NaN or non-positive span fails the test and does nothing, as does a pause.
    if (paused_ || !(seconds > 0.0)) return;
    // Example: 1.0 s gives 4 steps of 0.25 s, and 0.3 s gives 2 steps of 0.15 s.
    int steps = static_cast<int>(std::ceil(seconds / MAX_STEP_S));
    double dt = seconds / steps;
    for (int i = 0; i < steps; ++i) {
        step(dt);
        // Checked after every step, so a long advance still samples the track and log at their
        // intervals, with at most one point per step.
        if (state_.time_s >= next_track_s_) record_track();
        if (log_ && state_.time_s >= next_log_s_) log_state_row();
    }
}

// Takes a state and settings computed elsewhere but keeps this aircraft's own autopilot
// selections. It sets the start of the clock so that clock_seconds_of_day equals the given time of
// day. No step is run.
void Aircraft::follow(const AircraftState& state, const AircraftSettings& world, double clock_seconds_of_day) {
    AircraftState s = state;
    s.selected_heading_mag_deg = state_.selected_heading_mag_deg;
    s.selected_vertical_speed_fpm = state_.selected_vertical_speed_fpm;
    s.selected_altitude_ft = state_.selected_altitude_ft;
    state_ = s;
    settings_ = world;
    double start = std::fmod(clock_seconds_of_day - s.time_s, SECONDS_PER_DAY);
    start_clock_s_ = start < 0 ? start + SECONDS_PER_DAY : start;
    if (state_.time_s >= next_track_s_) record_track();
    if (log_ && state_.time_s >= next_log_s_) log_state_row();
}

void Aircraft::step(double dt) {
    AircraftState& s = state_;
    s.time_s += dt;
    // Recomputed first because the magnetic variation in settings_ may have changed since the last
    // step.
    s.heading_mag_deg = wrap360(s.heading_true_deg - settings_.magnetic_variation_deg);

    // On the ground nothing moves, but the engines keep running and burning fuel.
    if (s.on_ground) {
        s.vertical_speed_fpm = 0.0;
        s.ground_speed_kt = 0.0;
        s.true_airspeed_kt = 0.0;
        s.altitude_ft = settings_.ground_elevation_ft;
        update_engines(dt);
        return;
    }

    // Heading hold: standard-rate turn the shorter way round.
    double wanted_true = s.selected_heading_mag_deg + settings_.magnetic_variation_deg;
    // Example: heading 350 and wanted 10 give wrap180(20) = +20, clamped to +0.75 for a 0.25 s
    // step, so the turn goes right through north.
    double turn = std::clamp(wrap180(wanted_true - s.heading_true_deg), -TURN_RATE_DEG_S * dt, TURN_RATE_DEG_S * dt);
    s.heading_true_deg = wrap360(s.heading_true_deg + turn);
    s.heading_mag_deg = wrap360(s.heading_true_deg - settings_.magnetic_variation_deg);

    // Vertical: towards the selected altitude at up to the selected rate.
    double to_go = s.selected_altitude_ft - s.altitude_ft;
    if (std::fabs(to_go) <= CAPTURED_FT) {
        s.altitude_ft = s.selected_altitude_ft;
        s.vertical_speed_fpm = 0.0;
    } else {
        double rate = std::fabs(s.selected_vertical_speed_fpm);
        // The sign comes from the height to go and the size is capped by the selected rate. 1000
        // ft to go asks 6000 fpm, which is capped at the selected rate; 100 ft asks 600 fpm, which
        // eases the capture. A selected rate of 0 holds the altitude.
        s.vertical_speed_fpm = std::clamp(to_go * 60.0 / CAPTURE_TIME_S, -rate, rate);
        s.altitude_ft += s.vertical_speed_fpm * dt / 60.0;
    }

    double north = 0, east = 0;
    ground_vector(&north, &east);
    double hours = dt / SECONDS_PER_HOUR;
    s.lat_deg += north * hours / NM_PER_DEGREE;
    // Keeping the latitude off the poles keeps the cosine below away from zero.
    s.lat_deg = std::clamp(s.lat_deg, -89.9, 89.9);
    // One degree of longitude spans 60*cos(lat) nm, so the eastward distance is divided by the
    // cosine.
    s.lon_deg = wrap180(s.lon_deg + east * hours / NM_PER_DEGREE / std::cos(s.lat_deg * DEG));

    if (s.altitude_ft <= settings_.ground_elevation_ft) {
        // On the ground in flight: the flight ends here.
        s.altitude_ft = settings_.ground_elevation_ft;
        // From here step takes only the ground branch, and key_event stops changing the
        // selections.
        s.on_ground = true;
        s.phase = FlightPhase::Landed;
        s.vertical_speed_fpm = 0.0;
        s.ground_speed_kt = 0.0;
        s.airspeed_kt = 0.0;
        s.true_airspeed_kt = 0.0;
    } else {
        s.phase = phase_of_flight(s.vertical_speed_fpm);
    }

    s.flaps_handle = flaps_for_height(s.altitude_ft - settings_.ground_elevation_ft);
    update_engines(dt);
}

// Over the ground: the true airspeed along the heading plus the wind, which
// blows from wind_from towards the opposite direction. Knots north and east.
void Aircraft::ground_vector(double* north, double* east) {
    AircraftState& s = state_;
    // Example: at the tropopause sqrt(0.2971) is about 0.545, so 250 kt indicated becomes about
    // 459 kt true.
    s.true_airspeed_kt = s.airspeed_kt / std::sqrt(density_ratio(s.altitude_ft));
    // The wind blows towards the reciprocal of the direction it comes from.
    double wind_to = (settings_.wind_from_deg + 180.0) * DEG;
    *north = s.true_airspeed_kt * std::cos(s.heading_true_deg * DEG) + settings_.wind_speed_kt * std::cos(wind_to);
    *east = s.true_airspeed_kt * std::sin(s.heading_true_deg * DEG) + settings_.wind_speed_kt * std::sin(wind_to);
    s.ground_speed_kt = std::hypot(*north, *east);
    // atan2(east, north) gives a bearing clockwise from north.
    s.track_true_deg = wrap360(std::atan2(*east, *north) / DEG);
}

void Aircraft::update_engines(double dt) {
    AircraftState& s = state_;
    const EngineTargets& t = targets_for(s.phase);
    double flow = t.fuel_flow_lb_h;
    // On the ground the sea-level flow is used as it stands. Example: at the tropopause the factor
    // is 0.6+0.4*0.2971, about 0.72, so the cruise flow of 3600 becomes about 2590 lb/h.
    if (!s.on_ground) flow *= FUEL_FLOW_FLOOR + (1.0 - FUEL_FLOW_FLOOR) * density_ratio(s.altitude_ft);
    double k = 1.0 - std::exp(-dt / ENGINE_TIME_CONSTANT_S);
    s.engine.n1_pct += (t.n1_pct - s.engine.n1_pct) * k;
    s.engine.n2_pct += (t.n2_pct - s.engine.n2_pct) * k;
    s.engine.egt_c += (t.egt_c - s.engine.egt_c) * k;
    s.engine.fuel_flow_lb_h += (flow - s.engine.fuel_flow_lb_h) * k;

    // Both engines draw on the centre tank first, then on the wings evenly.
    double burn = ENGINES * s.engine.fuel_flow_lb_h / settings_.fuel_weight_lb_per_gal * dt / SECONDS_PER_HOUR;
    // Index 2 is the centre tank and indices 0 and 1 are the wings.
    double from_centre = std::min(burn, s.fuel_gal[2]);
    s.fuel_gal[2] -= from_centre;
    burn -= from_centre;
    // Each wing is floored at zero on its own; half the burn charged to an empty wing is not moved
    // to the other.
    for (int i = 0; i < 2; ++i) s.fuel_gal[i] = std::max(0.0, s.fuel_gal[i] - burn / 2.0);
}

// Every event is stored and logged with whether it acted, including ignored ids and events heard
// on the ground. The return value says whether a selection changed.
bool Aircraft::key_event(uint32_t id, int32_t value) {
    bool flying = !state_.on_ground;
    bool acted = false;
    if (flying) {
        switch (id) {
        case key::HEADING:
            state_.selected_heading_mag_deg = wrap360(value);
            acted = true;
            break;
        case key::VERTICAL_SPEED:
            state_.selected_vertical_speed_fpm = value;
            acted = true;
            break;
        case key::ALTITUDE:
            state_.selected_altitude_ft = value;
            acted = true;
            break;
        default: break;
        }
    }
    events_.push_back({state_.time_s, id, value, acted});
    if (log_) log_row(&events_.back());
    return acted;
}

// ---------------------------------------------------------------------------
// Reading

double Aircraft::distance_to_nm(double lat_deg, double lon_deg) const {
    double p1 = state_.lat_deg * DEG, p2 = lat_deg * DEG;
    double dp = p2 - p1, dl = (lon_deg - state_.lon_deg) * DEG;
    double a = std::sin(dp / 2) * std::sin(dp / 2) + std::cos(p1) * std::cos(p2) * std::sin(dl / 2) * std::sin(dl / 2);
    return 2.0 * std::asin(std::min(1.0, std::sqrt(a))) / DEG * NM_PER_DEGREE;
}

void Aircraft::write_variables(VariableStore& v) const {
    const AircraftState& s = state_;
    v.set_latitude_deg(s.lat_deg);
    v.set_longitude_deg(s.lon_deg);
    v.set_altitude_ft(s.altitude_ft);
    v.set_ground_elevation_ft(settings_.ground_elevation_ft);
    // Reports zero airspeed on the ground, whatever airspeed_kt holds.
    v.set(var::AIRSPEED, s.on_ground ? 0.0 : s.airspeed_kt);
    v.set_magnetic_variation_deg(settings_.magnetic_variation_deg);
    long clock = static_cast<long>(clock_seconds_of_day());
    // Example: 45296 s splits into 12 h, 34 min and 56 s.
    v.set_clock(static_cast<int>(clock / 3600), static_cast<int>(clock / 60 % 60), static_cast<int>(clock % 60));
    v.set(var::RATE, settings_.time_rate);
    v.set(var::WIND_SPEED, settings_.wind_speed_kt);
    v.set(var::WIND_DIRECTION, settings_.wind_from_deg);

    v.set(var::FUEL_QUANTITY_1, s.fuel_gal[0]);
    v.set(var::FUEL_QUANTITY_2, s.fuel_gal[1]);
    v.set(var::FUEL_QUANTITY_3, s.fuel_gal[2]);
    v.set(var::FUEL_CAPACITY_1, settings_.fuel_capacity_gal[0]);
    v.set(var::FUEL_CAPACITY_2, settings_.fuel_capacity_gal[1]);
    v.set(var::FUEL_CAPACITY_3, settings_.fuel_capacity_gal[2]);
    v.set(var::FUEL_WEIGHT_FACTOR, settings_.fuel_weight_lb_per_gal);

    const EngineState& e = s.engine;
    // Both engines get the same reading.
    for (int32_t n1 : {var::N1_ENGINE1, var::N1_ENGINE2}) v.set(n1, e.n1_pct * ENGINE_SPEED_UNITS_PER_PERCENT);
    for (int32_t n2 : {var::N2_ENGINE1, var::N2_ENGINE2}) v.set(n2, e.n2_pct * ENGINE_SPEED_UNITS_PER_PERCENT);
    for (int32_t egt : {var::EGT_ENGINE1, var::EGT_ENGINE2}) v.set(egt, e.egt_c * EGT_UNITS_PER_DEGREE);
    for (int32_t ff : {var::FUEL_FLOW_ENGINE1, var::FUEL_FLOW_ENGINE2}) v.set(ff, e.fuel_flow_lb_h);
    v.set(var::FLAPS_HANDLE, std::round(s.flaps_handle));
    v.set(var::PARKING_BRAKE, s.parked ? 1.0 : 0.0);
}

// ---------------------------------------------------------------------------
// Track and log

void Aircraft::record_track() {
    const AircraftState& s = state_;
    if (track_.size() >= TRACK_LIMIT) {
        // Thin out: keep every other point, sample half as often from now on.
        size_t kept = 0;
        for (size_t i = 0; i < track_.size(); i += 2) track_[kept++] = track_[i];
        track_.resize(kept);
        track_interval_s_ *= 2.0;
    }
    track_.push_back({s.time_s, s.lat_deg, s.lon_deg, s.altitude_ft, s.heading_mag_deg, s.vertical_speed_fpm,
                      s.ground_speed_kt});
    next_track_s_ = s.time_s + track_interval_s_;
}

void Aircraft::log_to(std::ostream* out, double log_interval_s) {
    log_ = out;
    // A null stream turns logging off, and a non-positive interval becomes 1 s.
    log_interval_s_ = log_interval_s > 0 ? log_interval_s : 1.0;
    if (!log_) return;
    *log_ << "time_s,clock,lat_deg,lon_deg,altitude_ft,heading_mag_deg,vertical_speed_fpm,ground_speed_kt,"
             "phase,event_id,event_value\n";
    log_state_row();
}

void Aircraft::log_state_row() {
    log_row(nullptr);
    next_log_s_ = state_.time_s + log_interval_s_;
}

// Writes one CSV row of the current state. The last two columns hold the event id in hex and its
// value, or stay empty for a plain state row.
void Aircraft::log_row(const HeardEvent* event) {
    const AircraftState& s = state_;
    long clock = static_cast<long>(clock_seconds_of_day());
    char row[256];
    int n = std::snprintf(row, sizeof row, "%.2f,%02ld:%02ld:%02ld,%.6f,%.6f,%.1f,%.1f,%.0f,%.1f,%s,", s.time_s,
                          clock / 3600, clock / 60 % 60, clock % 60, s.lat_deg, s.lon_deg, s.altitude_ft,
                          s.heading_mag_deg, s.vertical_speed_fpm, s.ground_speed_kt, phase_name(s.phase));
    // A formatting error writes nothing for this row.
    if (n < 0) return;
    *log_ << row;
    if (event) {
        std::snprintf(row, sizeof row, "0x%X,%d", event->id, event->value);
        *log_ << row;
    } else {
        *log_ << ",";
    }
    *log_ << "\n";
}

} // namespace panelhost
