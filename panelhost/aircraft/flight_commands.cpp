#include "panelhost/aircraft/flight_commands.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <optional>
#include <sstream>

namespace panelhost {

namespace {

// Longest flight a `fly until` makes when the script names no limit.
constexpr double DEFAULT_FLY_LIMIT_S = 6 * 3600.0;
constexpr double DEFAULT_ALTITUDE_TOLERANCE_FT = 50.0;
constexpr double DEFAULT_HEADING_TOLERANCE_DEG = 2.0;

[[noreturn]] void fault(const std::string& message) { throw HostError(message); }

double number(const std::string& s) {
    const char* p = s.c_str();
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    char* end = nullptr;
    double v;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && p[2]) {
        v = static_cast<double>(std::strtoull(p + 2, &end, 16));
        if (negative) v = -v;
    } else {
        v = std::strtod(s.c_str(), &end);
    }
    if (s.empty() || *end || !std::isfinite(v)) fault("not a number: " + s);
    return v;
}

int32_t whole(const std::string& s) {
    double v = number(s);
    if (v != std::floor(v) || std::fabs(v) > 2147483647.0) fault("not a whole number: " + s);
    return static_cast<int32_t>(v);
}

void need(const std::vector<std::string>& w, size_t min, size_t max, const char* usage) {
    if (w.size() < min || w.size() > max) fault(std::string("usage: ") + usage);
}

std::string hex(uint32_t v) {
    std::ostringstream o;
    o << "0x" << std::uppercase << std::hex << v;
    return o.str();
}

std::string fixed(double v, int decimals) {
    std::ostringstream o;
    o << std::fixed << std::setprecision(decimals) << v;
    return o.str();
}

std::string in_quotes(const std::string& s) { return "\"" + s + "\""; }

// "within SECONDS" at the end of a `fly until`, taken off the words.
double take_limit(std::vector<std::string>& w) {
    if (w.size() >= 2 && w[w.size() - 2] == "within") {
        double s = number(w.back());
        if (!(s > 0)) fault("within needs a positive number of seconds");
        w.resize(w.size() - 2);
        return s;
    }
    return DEFAULT_FLY_LIMIT_S;
}

} // namespace

FlightCommands::FlightCommands() = default;
FlightCommands::~FlightCommands() {
    if (aircraft_) aircraft_->log_to(nullptr);
}

FlightLink& FlightCommands::link(const ScriptAccess& script) {
    if (!link_) {
        aircraft_ = std::make_unique<Aircraft>();
        // The aircraft's clock starts from the clock the script has set.
        const VariableStore& v = script.host.variables();
        aircraft_->set_clock(static_cast<int>(v.get(var::CLOCK_HOURS)), static_cast<int>(v.get(var::CLOCK_MINUTES)),
                             static_cast<int>(v.get(var::CLOCK_SECONDS)));
        link_ = std::make_unique<FlightLink>(script.host, *aircraft_);
        if (!default_log_.empty()) open_log(default_log_);
    }
    return *link_;
}

void FlightCommands::log_every_flight_to(const std::string& path) {
    default_log_ = path.empty() ? std::string() : std::filesystem::absolute(path).string();
}

void FlightCommands::open_log(const std::string& path) {
    aircraft_->log_to(nullptr);
    log_.reset();
    log_ = std::make_unique<std::ofstream>(path, std::ios::trunc);
    if (!*log_) fault("cannot write " + path);
    aircraft_->log_to(log_.get());
}

bool FlightCommands::command(const ScriptAccess& script, const std::vector<std::string>& w) {
    if (w.empty()) return false;
    const std::string& c = w[0];
    if (c == "aircraft") {
        aircraft_command(script, w);
    } else if (c == "fly") {
        if (w.size() >= 2 && w[1] == "until") {
            fly_until(script, w);
        } else {
            need(w, 2, 2, "fly SECONDS | fly until ...");
            if (!link_) fault("no aircraft: place it first (aircraft airborne|ground ...)");
            double s = number(w[1]);
            if (s < 0) fault("fly needs SECONDS >= 0");
            script.host.frames(link_->frames_for(s));
        }
    } else if (c == "flightlog") {
        need(w, 2, 2, "flightlog FILE | flightlog off");
        Aircraft& a = link(script).aircraft();
        a.log_to(nullptr);
        log_.reset();
        if (w[1] != "off") open_log(w[1]);
    } else {
        return false;
    }
    return true;
}

void FlightCommands::aircraft_command(const ScriptAccess& script, const std::vector<std::string>& w) {
    if (w.size() < 2) fault("usage: aircraft airborne|ground|rate|wind|magvar|elevation|airspeed|fuel|clock|key|pause|resume|reset|state ...");
    FlightLink& l = link(script);
    Aircraft& a = l.aircraft();
    AircraftSettings& s = a.settings();
    const std::string& what = w[1];
    if (what == "airborne") {
        need(w, 7, 7, "aircraft airborne LAT LON ALT_FT HDG SPEED_KT");
        a.place_airborne(number(w[2]), number(w[3]), number(w[4]), number(w[5]), number(w[6]));
    } else if (what == "ground") {
        need(w, 5, 5, "aircraft ground LAT LON HDG");
        a.place_on_ground(number(w[2]), number(w[3]), number(w[4]));
    } else if (what == "rate") {
        need(w, 3, 3, "aircraft rate R");
        double r = number(w[2]);
        if (!(r > 0)) fault("the rate must be above 0");
        s.time_rate = r;
    } else if (what == "wind") {
        need(w, 4, 4, "aircraft wind FROM_DEG KT");
        s.wind_from_deg = number(w[2]);
        s.wind_speed_kt = number(w[3]);
    } else if (what == "magvar") {
        need(w, 3, 3, "aircraft magvar DEG");
        s.magnetic_variation_deg = number(w[2]);
    } else if (what == "elevation") {
        need(w, 3, 3, "aircraft elevation FT");
        s.ground_elevation_ft = number(w[2]);
    } else if (what == "airspeed") {
        need(w, 3, 3, "aircraft airspeed KT");
        a.set_airspeed(number(w[2]));
    } else if (what == "fuel") {
        if (w.size() == 3) {
            a.set_fuel_fraction(number(w[2]));
        } else {
            need(w, 5, 5, "aircraft fuel FRACTION | aircraft fuel G1 G2 G3");
            double g[FUEL_TANKS] = {number(w[2]), number(w[3]), number(w[4])};
            a.set_fuel(g);
        }
    } else if (what == "clock") {
        need(w, 3, 3, "aircraft clock HH:MM[:SS]");
        int h = 0, m = 0, sec = 0;
        char extra = 0;
        int n = std::sscanf(w[2].c_str(), "%d:%d:%d%c", &h, &m, &sec, &extra);
        if (n < 2 || n > 3 || h < 0 || h > 23 || m < 0 || m > 59 || sec < 0 || sec > 59)
            fault("clock takes HH:MM or HH:MM:SS, not " + w[2]);
        a.set_clock(h, m, n == 3 ? sec : 0);
    } else if (what == "key") {
        need(w, 4, 4, "aircraft key ID VALUE");
        a.key_event(static_cast<uint32_t>(number(w[2])), whole(w[3]));
    } else if (what == "pause" || what == "resume") {
        need(w, 2, 2, "aircraft pause|resume");
        a.set_paused(what == "pause");
    } else if (what == "reset") {
        need(w, 2, 2, "aircraft reset");
        a.reset();
    } else if (what == "state") {
        need(w, 2, 2, "aircraft state");
        const AircraftState& st = a.state();
        script.out << "aircraft: t " << fixed(st.time_s, 1) << " s, " << fixed(st.lat_deg, 5) << " "
                   << fixed(st.lon_deg, 5) << ", " << fixed(st.altitude_ft, 0) << " ft, heading "
                   << fixed(st.heading_mag_deg, 1) << " M, vs " << fixed(st.vertical_speed_fpm, 0) << " fpm, gs "
                   << fixed(st.ground_speed_kt, 0) << " kt, " << phase_name(st.phase) << std::endl;
    } else {
        fault("unknown aircraft command " + what);
    }
    l.write_variables();
}

void FlightCommands::fly_until(const ScriptAccess& script, const std::vector<std::string>& words) {
    std::vector<std::string> w = words;
    double limit = take_limit(w);
    if (!link_) fault("no aircraft: place it first (aircraft airborne|ground ...)");
    if (w.size() < 3) fault("usage: fly until event ID [VALUE] | fly until text|contains ELEM \"TEXT\" [within SECONDS]");
    const std::string& kind = w[2];
    std::function<bool()> reached;
    std::string expected;
    if (kind == "event") {
        need(w, 4, 5, "fly until event ID [VALUE] [within SECONDS]");
        uint32_t id = static_cast<uint32_t>(number(w[3]));
        std::optional<int32_t> value;
        if (w.size() == 5) value = whole(w[4]);
        size_t from = script.host.events().size();
        reached = [&script, id, value, from] {
            const auto& events = script.host.events();
            for (size_t i = from; i < events.size(); ++i)
                if (events[i].id == id && (!value || events[i].value == *value)) return true;
            return false;
        };
        expected = "key event " + hex(id) + (value ? " value " + std::to_string(*value) : "");
    } else if (kind == "text" || kind == "contains") {
        need(w, 5, 5, "fly until text|contains ELEM \"TEXT\" [within SECONDS]");
        std::string element = w[3], text = w[4];
        bool whole_text = kind == "text";
        script.shown_text(element);   // a bad element name is a fault of the script
        reached = [&script, element, text, whole_text] {
            std::string shown = script.shown_text(element);
            return whole_text ? shown == text : shown.find(text) != std::string::npos;
        };
        expected = element + (whole_text ? " showing " : " containing ") + in_quotes(text);
    } else {
        fault("fly until takes event, text or contains, not " + kind);
    }
    double flown = 0;
    bool done = link_->fly_until(reached, limit, &flown);
    script.expect(done, expected + " within " + fixed(limit, 0) + " s of flight",
                  "nothing after " + fixed(flown, 0) + " s");
}

bool FlightCommands::expectation(const ScriptAccess& script, const std::vector<std::string>& w) {
    if (w.size() < 2) return false;
    const std::string& what = w[1];
    if (what == "event-count") {
        need(w, 4, 5, "expect event-count ID [VALUE] N");
        uint32_t id = static_cast<uint32_t>(number(w[2]));
        std::optional<int32_t> value;
        if (w.size() == 5) value = whole(w[3]);
        int32_t want = whole(w.back());
        int32_t got = 0;
        for (const KeyEvent& e : script.host.events())
            if (e.id == id && (!value || e.value == *value)) ++got;
        script.expect(got == want,
                      std::to_string(want) + " key events " + hex(id) + (value ? " value " + std::to_string(*value) : ""),
                      std::to_string(got));
        return true;
    }
    if (what != "aircraft") return false;
    if (!link_) fault("no aircraft: place it first (aircraft airborne|ground ...)");
    if (w.size() < 3) fault("usage: expect aircraft near|distance|altitude|heading|phase ...");
    const AircraftState& st = aircraft_->state();
    const std::string& check = w[2];
    if (check == "near" || check == "distance") {
        bool near = check == "near";
        if (near) need(w, 6, 6, "expect aircraft near LAT LON NM");
        else need(w, 7, 7, "expect aircraft distance LAT LON MIN_NM MAX_NM");
        double d = aircraft_->distance_to_nm(number(w[3]), number(w[4]));
        double lo = near ? 0.0 : number(w[5]);
        double hi = number(w[near ? 5 : 6]);
        script.expect(d >= lo && d <= hi,
                      "aircraft " + (near ? "within " + w[5] : "between " + w[5] + " and " + w[6]) + " nm of " + w[3] +
                          " " + w[4],
                      fixed(d, 3) + " nm");
    } else if (check == "altitude") {
        need(w, 4, 5, "expect aircraft altitude FT [TOLERANCE_FT]");
        double want = number(w[3]);
        double tol = w.size() == 5 ? number(w[4]) : DEFAULT_ALTITUDE_TOLERANCE_FT;
        script.expect(std::fabs(st.altitude_ft - want) <= tol, "aircraft at " + w[3] + " ft",
                      fixed(st.altitude_ft, 1) + " ft");
    } else if (check == "heading") {
        need(w, 4, 5, "expect aircraft heading DEG [TOLERANCE_DEG]");
        double want = number(w[3]);
        double tol = w.size() == 5 ? number(w[4]) : DEFAULT_HEADING_TOLERANCE_DEG;
        double off = std::fabs(std::remainder(st.heading_mag_deg - want, 360.0));
        script.expect(off <= tol, "aircraft heading " + w[3] + " magnetic", fixed(st.heading_mag_deg, 1));
    } else if (check == "phase") {
        need(w, 4, 4, "expect aircraft phase NAME");
        std::string got = phase_name(st.phase);
        bool holds = got.size() == w[3].size();
        for (size_t i = 0; holds && i < got.size(); ++i)
            holds = std::tolower(static_cast<unsigned char>(got[i])) == std::tolower(static_cast<unsigned char>(w[3][i]));
        script.expect(holds, "aircraft in " + w[3], got);
    } else {
        fault("unknown aircraft expectation " + check);
    }
    return true;
}

} // namespace panelhost
