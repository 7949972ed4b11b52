/*
 * The script commands that place, steer, fly and check the simulated aircraft. The COMMANDS table
 * pairs each command's words and argument counts with a handler that calls into FlightCommands.
 * link() makes the Aircraft and its FlightLink on first use, starting the aircraft's clock from
 * the host's clock variables, and placed() refuses commands that need them before then. The flight
 * log is an ofstream owned here and lent to the aircraft as a raw stream, so the aircraft is
 * always detached before that stream is replaced or destroyed. fly_until turns a script line into
 * a condition on key events or shown text and runs frames until it holds or the time limit passes.
 */
#include "panelhost/aircraft/flight_commands.h"

#include <cctype>
#include <cmath>
#include <filesystem>
#include <iomanip>
#include <optional>
#include <sstream>

namespace panelhost {

namespace {

// Longest flight a `fly until` makes when the script names no limit.
constexpr double DEFAULT_FLY_LIMIT_S = 6 * 3600.0;
// Defaults for the optional TOLERANCE of `expect aircraft altitude` and `expect aircraft heading`.
constexpr double DEFAULT_ALTITUDE_TOLERANCE_FT = 50.0;
constexpr double DEFAULT_HEADING_TOLERANCE_DEG = 2.0;

// Every script error leaves as a HostError carrying this message.
[[noreturn]] void fault(const std::string& message) { throw HostError(message); }

// Fixed-point text for messages, e.g. fixed(12.345, 1) gives "12.3" and fixed(999.6, 0) gives
// "1000".
std::string fixed(double v, int decimals) {
    std::ostringstream o;
    o << std::fixed << std::setprecision(decimals) << v;
    return o.str();
}

using F = FlightCommands;
using S = const ScriptAccess&;
using L = const ScriptLine&;

} // namespace

// The commands: name, the words after it, how many (min, max), takes a
// here-document, handler, what it does.
const ScriptCommand<F::Handler> FlightCommands::COMMANDS[] = {
    {"aircraft airborne", "LAT LON ALT_FT HDG SPEED_KT", 5, 5, false,
     [](F& f, S s, L l) {
         // Arguments in script order: LAT LON ALT_FT HDG SPEED_KT, the heading magnetic.
         f.change(s, [&](Aircraft& a) {
             a.place_airborne(number(l.arg(0)), number(l.arg(1)), number(l.arg(2)), number(l.arg(3)), number(l.arg(4)));
         });
     },
     "airborne at a place, altitude, magnetic heading and airspeed; clears the flight so far"},
    {"aircraft ground", "LAT LON HDG", 3, 3, false,
     [](F& f, S s, L l) {
         f.change(s, [&](Aircraft& a) { a.place_on_ground(number(l.arg(0)), number(l.arg(1)), number(l.arg(2))); });
     },
     "parked at the ground elevation, parking brake set, engines at idle"},
    {"aircraft rate", "R", 1, 1, false,
     [](F& f, S s, L l) {
         const double r = number(l.arg(0));
         // Written as !(r > 0) so a NaN rate is refused along with zero and negatives.
         if (!(r > 0)) fault("the rate must be above 0");
         f.change(s, [&](Aircraft& a) { a.settings().time_rate = r; });
     },
     "time acceleration: simulated seconds per real second"},
    {"aircraft wind", "FROM_DEG KT", 2, 2, false,
     [](F& f, S s, L l) {
         f.change(s, [&](Aircraft& a) {
             a.settings().wind_from_deg = number(l.arg(0));
             a.settings().wind_speed_kt = number(l.arg(1));
         });
     },
     "wind, the true direction it blows from"},
    {"aircraft magvar", "DEG", 1, 1, false,
     [](F& f, S s, L l) { f.change(s, [&](Aircraft& a) { a.settings().magnetic_variation_deg = number(l.arg(0)); }); },
     "magnetic variation, east positive"},
    {"aircraft elevation", "FT", 1, 1, false,
     [](F& f, S s, L l) { f.change(s, [&](Aircraft& a) { a.settings().ground_elevation_ft = number(l.arg(0)); }); },
     "ground elevation"},
    {"aircraft airspeed", "KT", 1, 1, false,
     [](F& f, S s, L l) { f.change(s, [&](Aircraft& a) { a.set_airspeed(number(l.arg(0))); }); },
     "indicated airspeed (ignored on the ground)"},
    {"aircraft fuel", "FRACTION | G1 G2 G3", 1, 3, false,
     [](F& f, S s, L l) {
         // The table allows one to three words, but two words are neither a fraction nor three
         // tank amounts, so the usage is reported.
         if (l.args() == 2) fault(l.usage);
         f.change(s, [&](Aircraft& a) {
             if (l.args() == 1) {
                 a.set_fuel_fraction(number(l.arg(0)));
                 return;
             }
             // Tank order follows the settings' capacities: left wing, right wing, centre.
             double gallons[FUEL_TANKS] = {number(l.arg(0)), number(l.arg(1)), number(l.arg(2))};
             a.set_fuel(gallons);
         });
     },
     "fuel as a share of every tank, or gallons per tank"},
    {"aircraft clock", "HH:MM[:SS]", 1, 1, false,
     [](F& f, S s, L l) {
         // The time is parsed before change() is called, so a malformed time faults without
         // touching the aircraft.
         const ClockTime t = clock_time(l.arg(0));
         f.change(s, [&](Aircraft& a) { a.set_clock(t.hours, t.minutes, t.seconds); });
     },
     "sets the clock now; it runs on with simulated time"},
    {"aircraft key", "ID VALUE", 2, 2, false,
     [](F& f, S s, L l) {
         // The id is read as an unsigned 32-bit number and the value as a signed whole number, as
         // a gauge would send them.
         f.change(s, [&](Aircraft& a) { a.key_event(unsigned_32(l.arg(0)), whole_number(l.arg(1))); });
     },
     "hands the autopilot a key event as if a gauge had sent it"},
    {"aircraft pause", "", 0, 0, false, [](F& f, S s, L) { f.change(s, [](Aircraft& a) { a.set_paused(true); }); },
     "simulated time stands still (frames still run)"},
    {"aircraft resume", "", 0, 0, false, [](F& f, S s, L) { f.change(s, [](Aircraft& a) { a.set_paused(false); }); },
     "simulated time runs again"},
    {"aircraft reset", "", 0, 0, false, [](F& f, S s, L) { f.change(s, [](Aircraft& a) { a.reset(); }); },
     "back to the last placement"},
    {"aircraft state", "", 0, 0, false,
     [](F& f, S s, L) {
         f.change(s, [&](Aircraft& a) {
             const AircraftState& st = a.state();
             s.out << "aircraft: t " << fixed(st.time_s, 1) << " s, " << fixed(st.lat_deg, 5) << " "
                   << fixed(st.lon_deg, 5) << ", " << fixed(st.altitude_ft, 0) << " ft, heading "
                   << fixed(st.heading_mag_deg, 1) << " M, vs " << fixed(st.vertical_speed_fpm, 0) << " fpm, gs "
                   << fixed(st.ground_speed_kt, 0) << " kt, " << phase_name(st.phase) << std::endl;
         });
     },
     "prints time, position, altitude, heading, vertical speed, ground speed, phase"},
    {"fly", "SECONDS", 1, 1, false,
     [](F& f, S s, L l) {
         // placed() faults if no aircraft has been made; a SECONDS of 0 runs no frames, because
         // frames_for returns 0 unless seconds is above 0.
         FlightLink& link = f.placed();
         const double seconds = number(l.arg(0));
         if (seconds < 0) fault("fly needs SECONDS >= 0");
         link.fly(seconds);
     },
     "runs the frames that fly SECONDS of simulated time at the current rate"},
    {"fly frames", "N SECONDS", 2, 2, false,
     [](F& f, S, L l) {
         FlightLink& link = f.placed();
         const int count = whole_number(l.arg(0));
         const double each = number(l.arg(1));
         // !(each >= 0) also turns away a NaN duration.
         if (count < 0 || !(each >= 0)) fault("fly frames needs N >= 0 and SECONDS >= 0");
         // The override makes each frame move the aircraft on by exactly `each` simulated seconds,
         // whatever the rate. It is cleared afterwards so that later frames go back to 1/18 s
         // times the rate.
         link.set_frame_seconds(each);
         for (int i = 0; i < count; ++i) link.host().frame();
         link.set_frame_seconds(std::nullopt);
     },
     "runs N frames, each moving the aircraft on by SECONDS of simulated time whatever the rate"},
    {"fly until event", "ID [VALUE] [within SECONDS]", 1, 4, false, [](F& f, S s, L l) { f.fly_until(s, l); },
     "runs frames until a gauge sends that key event, for at most SECONDS"},
    {"fly until text", "ELEM \"TEXT\" [within SECONDS]", 2, 4, false, [](F& f, S s, L l) { f.fly_until(s, l); },
     "runs frames until the string element shows TEXT, for at most SECONDS"},
    {"fly until contains", "ELEM \"TEXT\" [within SECONDS]", 2, 4, false, [](F& f, S s, L l) { f.fly_until(s, l); },
     "runs frames until the string element contains TEXT, for at most SECONDS"},
    {"flightlog", "FILE | off", 1, 1, false,
     [](F& f, S s, L l) {
         // link() makes the aircraft if needed, so a flight log can be started before the first
         // placement.
         Aircraft& a = f.link(s).aircraft();
         // The aircraft lets go of the old stream before log_ closes it, so it never writes to a
         // destroyed stream.
         a.log_to(nullptr);
         f.log_.reset();
         // Only the word "off" stops the log; any other word is taken as a file name.
         if (l.arg(0) != "off") f.open_log(l.arg(0));
     },
     "writes the flight log from now on to FILE in the working directory, or stops it"},
    {"expect event-count", "ID [VALUE] N", 2, 3, false,
     [](F&, S s, L l) {
         const uint32_t id = unsigned_32(l.arg(0));
         std::optional<int32_t> value;
         if (l.args() == 3) value = whole_number(l.arg(1));
         // N is always the last word, so with two words VALUE is absent. For example, `expect
         // event-count 0x101fa 3` counts every HEADING event and wants 3.
         const int32_t want = whole_number(l.arg(l.args() - 1));
         int32_t got = 0;
         // Counts over every event the host has recorded, not only those since the last flight.
         for (const KeyEvent& e : s.host.events())
             if (e.id == id && (!value || e.value == *value)) ++got;
         s.expect(got == want, std::to_string(want) + " key events " + hex(id) +
                                   (value ? " value " + std::to_string(*value) : ""),
                  std::to_string(got));
     },
     "exactly N key events ID (with VALUE) were sent since the start, matched or not"},
    {"expect aircraft near", "LAT LON NM", 3, 3, false, [](F& f, S s, L l) { f.expect_aircraft_at(s, l, true); },
     "the aircraft is within NM nautical miles (great circle) of the point"},
    {"expect aircraft distance", "LAT LON MIN MAX", 4, 4, false,
     [](F& f, S s, L l) { f.expect_aircraft_at(s, l, false); },
     "its distance from the point lies between MIN and MAX nautical miles"},
    {"expect aircraft altitude", "FT [TOLERANCE]", 1, 2, false,
     [](F& f, S s, L l) {
         // placed() faults when there is no aircraft yet, so these checks cannot pass on an
         // aircraft that was never placed.
         const AircraftState& st = f.placed().aircraft().state();
         const double want = number(l.arg(0));
         const double tolerance = l.args() == 2 ? number(l.arg(1)) : DEFAULT_ALTITUDE_TOLERANCE_FT;
         s.expect(std::fabs(st.altitude_ft - want) <= tolerance, "aircraft at " + l.arg(0) + " ft",
                  fixed(st.altitude_ft, 1) + " ft");
     },
     "it is within TOLERANCE feet (default 50) of FT"},
    {"expect aircraft heading", "DEG [TOLERANCE]", 1, 2, false,
     [](F& f, S s, L l) {
         const AircraftState& st = f.placed().aircraft().state();
         const double want = number(l.arg(0));
         const double tolerance = l.args() == 2 ? number(l.arg(1)) : DEFAULT_HEADING_TOLERANCE_DEG;
         // remainder folds the difference into -180..180, so the check works across north. For
         // example, heading 359 against 1 gives remainder(358, 360) = -2, an off of 2, which just
         // meets the default tolerance.
         const double off = std::fabs(std::remainder(st.heading_mag_deg - want, 360.0));
         s.expect(off <= tolerance, "aircraft heading " + l.arg(0) + " magnetic", fixed(st.heading_mag_deg, 1));
     },
     "its magnetic heading is within TOLERANCE degrees (default 2)"},
    {"expect aircraft phase", "NAME", 1, 1, false,
     [](F& f, S s, L l) {
         const std::string got = phase_name(f.placed().aircraft().state().phase);
         const std::string& want = l.arg(0);
         // The phase name is compared case-insensitively, so "cruise" and "CRUISE" both match
         // "Cruise".
         bool holds = got.size() == want.size();
         for (size_t i = 0; holds && i < got.size(); ++i)
             holds = std::tolower(static_cast<unsigned char>(got[i])) == std::tolower(static_cast<unsigned char>(want[i]));
         s.expect(holds, "aircraft in " + want, got);
     },
     "it is parked, climb, cruise, descent or landed"},
};

std::span<const ScriptCommand<FlightCommands::Handler>> FlightCommands::commands() { return COMMANDS; }

FlightCommands::FlightCommands() = default;
FlightCommands::~FlightCommands() {
    // The aircraft is detached from the log stream, which log_ will close once this destructor
    // body has run.
    if (aircraft_) aircraft_->log_to(nullptr);
}

FlightLink& FlightCommands::link(const ScriptAccess& script) {
    if (!link_) {
        aircraft_ = std::make_unique<Aircraft>();
        // The aircraft's clock starts from the clock the script has set.
        const VariableStore& v = script.host.variables();
        // The store's clock values are truncated to whole hours, minutes and seconds.
        aircraft_->set_clock(static_cast<int>(v.get(var::CLOCK_HOURS)), static_cast<int>(v.get(var::CLOCK_MINUTES)),
                             static_cast<int>(v.get(var::CLOCK_SECONDS)));
        link_ = std::make_unique<FlightLink>(script.host, *aircraft_);
        // A log path set with log_every_flight_to is opened once, when the aircraft is made.
        if (!default_log_.empty()) open_log(default_log_);
    }
    return *link_;
}

void FlightCommands::log_every_flight_to(const std::string& path) {
    // The path is made absolute when it is set, so a later change of working directory does not
    // move the log. An empty path turns the default log off.
    default_log_ = path.empty() ? std::string() : std::filesystem::absolute(path).string();
}

void FlightCommands::open_log(const std::string& path) {
    aircraft_->log_to(nullptr);
    log_.reset();
    // std::ios::trunc starts the file afresh, dropping any earlier log at that path.
    log_ = std::make_unique<std::ofstream>(path, std::ios::trunc);
    // On failure the aircraft stays detached, so nothing is logged.
    if (!*log_) fault("cannot write " + path);
    aircraft_->log_to(log_.get());
}

FlightLink& FlightCommands::placed() {
    if (!link_) fault("no aircraft: place it first (aircraft airborne|ground ...)");
    return *link_;
}

void FlightCommands::fly_until(const ScriptAccess& script, const ScriptLine& line) {
    // "within SECONDS" at the end, then what to wait for.
    size_t args = line.args();
    // With no `within`, a wait can run for six hours of simulated time.
    double limit = DEFAULT_FLY_LIMIT_S;
    // `within SECONDS` is taken from the end and args shrinks by two, so the checks below count
    // only what to wait for. For example, `fly until event 0x10106 within 600` has 3 args, giving
    // a limit of 600 and 1 arg.
    if (args >= 2 && line.arg(args - 2) == "within") {
        limit = number(line.arg(args - 1));
        // !(limit > 0) also turns away NaN.
        if (!(limit > 0)) fault("within needs a positive number of seconds");
        args -= 2;
    }
    FlightLink& link = placed();
    // The third command word, "event", "text" or "contains", chooses the condition.
    const std::string& kind = line.words[2];
    std::function<bool()> reached;
    std::string expected;
    if (kind == "event") {
        if (args < 1 || args > 2) fault(line.usage);
        const uint32_t id = unsigned_32(line.arg(0));
        std::optional<int32_t> value;
        if (args == 2) value = whole_number(line.arg(1));
        // Only events sent after this point count, so an event heard before the flight does not
        // end it at once.
        const size_t from = script.host.events().size();
        reached = [&script, id, value, from] {
            const auto& events = script.host.events();
            for (size_t i = from; i < events.size(); ++i)
                if (events[i].id == id && (!value || events[i].value == *value)) return true;
            return false;
        };
        expected = "key event " + hex(id) + (value ? " value " + std::to_string(*value) : "");
    } else {
        if (args != 2) fault(line.usage);
        const std::string element = line.arg(0), text = line.arg(1);
        const bool whole_text = kind == "text";
        // Reading the element once before flying makes a bad element name fault at once, not after
        // the first frame.
        script.shown_text(element);   // a bad element name is a fault of the script
        reached = [&script, element, text, whole_text] {
            const std::string shown = script.shown_text(element);
            // For "text" the whole shown string must match; for "contains" a substring is enough.
            return whole_text ? shown == text : shown.find(text) != std::string::npos;
        };
        expected = element + (whole_text ? " showing " : " containing ") + in_quotes(text);
    }
    double flown = 0;
    // flown receives the simulated seconds actually run; the message uses it when the condition
    // was never met.
    const bool done = link.fly_until(reached, limit, &flown);
    script.expect(done, expected + " within " + fixed(limit, 0) + " s of flight",
                  "nothing after " + fixed(flown, 0) + " s");
}

// `expect aircraft near LAT LON NM` and `expect aircraft distance LAT LON MIN MAX`.
void FlightCommands::expect_aircraft_at(const ScriptAccess& script, const ScriptLine& line, bool near) {
    Aircraft& a = placed().aircraft();
    const double d = a.distance_to_nm(number(line.arg(0)), number(line.arg(1)));
    // For `near` the range is 0..NM; for `distance` it is MIN..MAX. Both bounds are inclusive.
    const double lo = near ? 0.0 : number(line.arg(2));
    const double hi = number(line.arg(near ? 2 : 3));
    script.expect(d >= lo && d <= hi,
                  "aircraft " + (near ? "within " + line.arg(2) : "between " + line.arg(2) + " and " + line.arg(3)) +
                      " nm of " + line.arg(0) + " " + line.arg(1),
                  fixed(d, 3) + " nm");
}

} // namespace panelhost
