// The state line FlightGear sends, and what the link makes of it: the one
// table of properties (STATE_CHUNKS) from which the protocol file is written
// and by which a line is read; the aircraft profiles; the conversion into the
// host's aircraft state; the autopilot commands.
//
// A line is the values of STATE_CHUNKS in order, separated by commas, ended
// by a newline: numbers as their %f formats print them, booleans as 0 or 1
// (FlightGear 2020.3 prints a string property as a number that means
// nothing, so the clock comes as its seconds of the day). At most MAX_LINE
// characters are read; anything else is not a line of ours.
#include "panelhost/flightgear/flightgear.h"

#include "panelhost/core/panel_host.h"
#include "panelhost/core/variables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace panelhost::flightgear {

namespace {

constexpr size_t MAX_LINE = 2048;
constexpr double FPM_PER_FPS = 60.0;
constexpr double FLAPS_HANDLE_FULL = 16383.0;
// Below its cruise speed by more than this (kt), an aircraft flies on climb power.
constexpr double SPEED_REGAINED_MARGIN_KT = 10.0;

enum class Kind { Number, Flag };

struct Chunk {
    const char* property;            // FlightGear property path
    Kind kind;                       // how it is sent and read
    const char* format;              // printf format FlightGear uses for a number
    double Sample::*number;          // where a Number goes
    bool Sample::*flag;              // where a Flag goes
};

#define NUM(path, fmt, field) {path, Kind::Number, fmt, &Sample::field, nullptr}
#define FLAG(path, field) {path, Kind::Flag, nullptr, nullptr, &Sample::field}

// The order here is the order on the wire.
const Chunk STATE_CHUNKS[] = {
    // property                                            format   field
    NUM("/sim/time/elapsed-sec",                           "%.3f",  elapsed_s),
    NUM("/sim/time/utc/day-seconds",                       "%.0f",  clock_s),
    NUM("/sim/speed-up",                                   "%.2f",  speed_up),
    NUM("/position/latitude-deg",                          "%.7f",  lat_deg),
    NUM("/position/longitude-deg",                         "%.7f",  lon_deg),
    NUM("/position/altitude-ft",                           "%.1f",  altitude_ft),
    NUM("/position/ground-elev-ft",                        "%.1f",  ground_elevation_ft),
    NUM("/orientation/heading-deg",                        "%.2f",  heading_true_deg),
    NUM("/orientation/heading-magnetic-deg",               "%.2f",  heading_mag_deg),
    NUM("/orientation/track-deg",                          "%.2f",  track_true_deg),
    NUM("/velocities/airspeed-kt",                         "%.2f",  airspeed_kt),
    NUM("/instrumentation/airspeed-indicator/true-speed-kt", "%.2f", true_airspeed_kt),
    NUM("/velocities/groundspeed-kt",                      "%.2f",  ground_speed_kt),
    NUM("/velocities/vertical-speed-fps",                  "%.3f",  vertical_speed_fps),
    FLAG("/gear/gear[0]/wow",                                       on_ground),
    NUM("/environment/wind-from-heading-deg",              "%.1f",  wind_from_deg),
    NUM("/environment/wind-speed-kt",                      "%.1f",  wind_speed_kt),
    NUM("/environment/magnetic-variation-deg",             "%.2f",  magnetic_variation_deg),
    NUM("/consumables/fuel/tank[0]/level-gal_us",          "%.3f",  fuel_left_gal),
    NUM("/consumables/fuel/tank[1]/level-gal_us",          "%.3f",  fuel_right_gal),
    NUM("/consumables/fuel/tank[0]/capacity-gal_us",       "%.3f",  capacity_left_gal),
    NUM("/consumables/fuel/tank[1]/capacity-gal_us",       "%.3f",  capacity_right_gal),
    NUM("/consumables/fuel/tank[0]/density-ppg",           "%.3f",  fuel_lb_per_gal),
    NUM("/engines/engine[0]/n1",                           "%.2f",  n1_pct),
    NUM("/engines/engine[0]/n2",                           "%.2f",  n2_pct),
    NUM("/engines/engine[0]/egt-degf",                     "%.1f",  egt_degf),
    NUM("/engines/engine[0]/fuel-flow-gph",                "%.3f",  fuel_flow_gph),
    NUM("/controls/engines/current-engine/throttle",       "%.3f",  throttle),
    NUM("/surface-positions/flap-pos-norm",                "%.3f",  flaps_norm),
    FLAG("/controls/gear/brake-parking",                            parking_brake),
    NUM("/autopilot/settings/true-heading-deg",            "%.2f",  ap_true_heading_deg),
};

#undef NUM
#undef FLAG

constexpr size_t CHUNK_COUNT = sizeof STATE_CHUNKS / sizeof STATE_CHUNKS[0];

double wrap360(double deg) {
    double d = std::fmod(deg, 360.0);
    return d < 0 ? d + 360.0 : d;
}

std::string number_text(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

} // namespace

// ---------------------------------------------------------------------------
// The protocol file

std::string protocol_xml() {
    std::ostringstream x;
    x << "<?xml version=\"1.0\"?>\n"
         "<!-- The panel host's state stream: one line per datagram, written by panelhost. -->\n"
         "<PropertyList>\n <generic>\n  <output>\n"
         "   <line_separator>newline</line_separator>\n"
         "   <var_separator>,</var_separator>\n";
    for (const Chunk& c : STATE_CHUNKS) {
        x << "   <chunk><node>" << c.property << "</node>";
        switch (c.kind) {
        case Kind::Number: x << "<type>float</type><format>" << c.format << "</format>"; break;
        case Kind::Flag: x << "<type>bool</type>"; break;
        }
        x << "</chunk>\n";
    }
    x << "  </output>\n </generic>\n</PropertyList>\n";
    return x.str();
}

void write_protocol(const std::string& data_dir) {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(data_dir) / "Protocol";
    std::error_code ec;
    fs::create_directories(dir, ec);
    fs::path file = dir / (std::string(PROTOCOL_NAME) + ".xml");
    std::ofstream out(file, std::ios::trunc);
    out << protocol_xml();
    out.close();
    if (!out) throw HostError("cannot write FlightGear's protocol file " + file.string());
}

bool parse_sample(const std::string& line_in, Sample* out) {
    if (line_in.size() > MAX_LINE) return false;
    std::string line = line_in;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    Sample s;
    size_t start = 0;
    for (size_t i = 0; i < CHUNK_COUNT; ++i) {
        size_t comma = line.find(',', start);
        bool last = i + 1 == CHUNK_COUNT;
        if (last ? comma != std::string::npos : comma == std::string::npos) return false;
        std::string word = line.substr(start, last ? std::string::npos : comma - start);
        start = comma + 1;
        const Chunk& c = STATE_CHUNKS[i];
        // FlightGear prints a property it does not have as an empty value:
        // 0 by its own convention (a piston engine's N1).
        double v = 0;
        if (!word.empty()) {
            char* end = nullptr;
            v = std::strtod(word.c_str(), &end);
            if (*end || !std::isfinite(v)) return false;
        }
        if (c.kind == Kind::Flag) s.*c.flag = v != 0;
        else s.*c.number = v;
    }
    *out = s;
    return true;
}

// ---------------------------------------------------------------------------
// Aircraft profiles

const std::vector<AircraftProfile>& profiles() {
    // Measured in FlightGear 2020.3 with the generic autopilot at 2500-5000 ft
    // (light load): the c172p climbs 700 ft/min at full power and keeps its
    // speed in a descent of 1000 ft/min; the limits leave a margin for a full
    // load.
    static const std::vector<AircraftProfile> table = {
        // name    cruise kt  min climb kt  recover kt  climb fpm  descent fpm  climb thr  cruise thr  throttle property
        {"c172p",  95.0,      75.0,         62.0,       500.0,     800.0,       1.0,       0.8,
         "/controls/engines/current-engine/throttle"},
    };
    return table;
}

const AircraftProfile* find_profile(const std::string& name) {
    for (const AircraftProfile& p : profiles())
        if (name == p.name) return &p;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Conversion

Converted to_aircraft(const Sample& f, double start_elapsed_s) {
    Converted c;
    AircraftState& s = c.state;
    s.time_s = std::max(0.0, f.elapsed_s - start_elapsed_s);
    s.lat_deg = f.lat_deg;
    s.lon_deg = f.lon_deg;
    s.altitude_ft = f.altitude_ft;
    s.heading_true_deg = wrap360(f.heading_true_deg);
    s.heading_mag_deg = wrap360(f.heading_mag_deg);
    s.track_true_deg = wrap360(f.track_true_deg);
    s.vertical_speed_fpm = f.vertical_speed_fps * FPM_PER_FPS;
    s.airspeed_kt = f.airspeed_kt;
    s.true_airspeed_kt = f.true_airspeed_kt;
    s.ground_speed_kt = f.ground_speed_kt;
    s.on_ground = f.on_ground;
    s.parked = f.on_ground && f.parking_brake;
    s.phase = s.on_ground ? (s.parked ? FlightPhase::Parked : FlightPhase::Landed)
                          : phase_of_flight(s.vertical_speed_fpm);
    s.fuel_gal[0] = f.fuel_left_gal;
    s.fuel_gal[1] = f.fuel_right_gal;
    s.fuel_gal[2] = 0.0;
    s.engine.n1_pct = f.n1_pct;
    s.engine.n2_pct = f.n2_pct;
    s.engine.egt_c = (f.egt_degf - 32.0) * 5.0 / 9.0;
    s.engine.fuel_flow_lb_h = f.fuel_flow_gph * f.fuel_lb_per_gal;
    s.flaps_handle = std::clamp(f.flaps_norm, 0.0, 1.0) * FLAPS_HANDLE_FULL;

    AircraftSettings& w = c.world;
    w.magnetic_variation_deg = f.magnetic_variation_deg;
    w.wind_from_deg = wrap360(f.wind_from_deg);
    w.wind_speed_kt = f.wind_speed_kt;
    w.ground_elevation_ft = f.ground_elevation_ft;
    w.time_rate = f.speed_up > 0 ? f.speed_up : 1.0;
    w.fuel_capacity_gal[0] = f.capacity_left_gal;
    w.fuel_capacity_gal[1] = f.capacity_right_gal;
    w.fuel_capacity_gal[2] = 0.0;
    w.fuel_weight_lb_per_gal = f.fuel_lb_per_gal;
    c.clock_s = f.clock_s;
    return c;
}

// ---------------------------------------------------------------------------
// Autopilot

void Autopilot::reset() {
    sent_.clear();
    captured_ = false;
    note_.clear();
}

std::vector<PropertySet> Autopilot::controls_again(const Sample& shown) const {
    constexpr double FLAPS_UP = 0.05;
    constexpr double THROTTLE_TOLERANCE = 0.02;
    std::vector<PropertySet> again;
    for (const PropertySet& p : sent_) {
        bool differs = false;
        if (p.path == "/controls/flight/flaps") differs = shown.flaps_norm > FLAPS_UP;
        else if (p.path == profile_.throttle_property)
            differs = std::fabs(shown.throttle - std::strtod(p.value.c_str(), nullptr)) > THROTTLE_TOLERANCE;
        if (differs) again.push_back(p);
    }
    return again;
}

std::vector<PropertySet> Autopilot::update(const AircraftState& s, double magvar_deg) {
    std::vector<PropertySet> wanted;
    wanted.push_back({"/controls/flight/flaps", "0"});

    // Heading.
    double mag = wrap360(std::round(s.selected_heading_mag_deg));
    wanted.push_back({"/autopilot/settings/heading-bug-deg", number_text(mag, 0)});
    wanted.push_back({"/autopilot/settings/true-heading-deg", number_text(wrap360(mag + magvar_deg), 2)});
    wanted.push_back({"/autopilot/locks/heading", "true-heading-hold"});

    // Vertical: towards the selected altitude at the selected rate, cut to
    // what the aircraft can hold; altitude hold once captured, until another
    // altitude is selected.
    double target = s.selected_altitude_ft;
    if (captured_ && target != captured_at_ft_) captured_ = false;
    double to_go = target - s.altitude_ft;
    if (!captured_ && std::fabs(to_go) <= CAPTURE_FT) {
        captured_ = true;
        captured_at_ft_ = target;
    }
    double asked = std::fabs(s.selected_vertical_speed_fpm);
    double limit = to_go >= 0 ? profile_.climb_fpm : profile_.descent_fpm;
    double rate = std::min(asked, limit);
    note_.clear();
    if (!captured_ && asked > limit) {
        note_ = std::string(to_go >= 0 ? "climb" : "descent") + " of " + number_text(asked, 0) +
                " ft/min limited to " + number_text(limit, 0) + " ft/min (" + profile_.name + ")";
    }
    wanted.push_back({"/autopilot/settings/target-altitude-ft", number_text(target, 0)});
    // Speed first: a slow aircraft levels off, a very slow one noses down
    // (the vertical-speed hold would otherwise pitch it into a stall).
    bool recovering = !captured_ && s.airspeed_kt < profile_.recover_kt;
    if (!captured_ && s.airspeed_kt < profile_.min_climb_kt && to_go > 0) rate = 0;
    if (recovering) {
        rate = profile_.descent_fpm / 2;
        to_go = -1;
        note_ = "airspeed " + number_text(s.airspeed_kt, 0) + " kt: descending to gain speed (" + profile_.name + ")";
    }
    if (captured_) {
        vs_fpm_ = 0;
        wanted.push_back({"/autopilot/locks/altitude", "altitude-hold"});
    } else {
        vs_fpm_ = to_go >= 0 ? rate : -rate;
        wanted.push_back({"/autopilot/settings/vertical-speed-fpm", number_text(vs_fpm_, 0)});
        wanted.push_back({"/autopilot/locks/altitude", "vertical-speed-hold"});
    }
    // Climb power in a climb, and after it until the speed is nearly back to
    // cruise: at the cruise setting a light aircraft takes minutes to regain
    // the speed a climb cost, and its heading hold swings in that slow flight.
    bool slow = s.airspeed_kt < profile_.cruise_kt - SPEED_REGAINED_MARGIN_KT;
    wanted.push_back({profile_.throttle_property,
                      number_text(vs_fpm_ > 0 || slow ? profile_.climb_throttle : profile_.cruise_throttle, 2)});

    std::vector<PropertySet> changed;
    for (const PropertySet& p : wanted) {
        auto it = std::find_if(sent_.begin(), sent_.end(), [&](const PropertySet& q) { return q.path == p.path; });
        if (it == sent_.end()) {
            sent_.push_back(p);
        } else if (it->value != p.value) {
            it->value = p.value;
        } else {
            continue;
        }
        changed.push_back(p);
    }
    return changed;
}

} // namespace panelhost::flightgear
