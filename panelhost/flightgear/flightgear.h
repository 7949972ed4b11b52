// The panel host's link to FlightGear: a real flight model in place of the
// built-in point-mass aircraft, behind the same frame hook (aircraft/flight.h,
// OutsideFlightModel).
//
// FlightGear's own interfaces carry everything:
//   - state in: the generic protocol over UDP. FlightGear sends one text line
//     per datagram, the values of the properties our protocol file lists, in
//     its order (STATE_CHUNKS in protocol.cpp is the one table both the file
//     and the reader are made from). The file is written into a data folder
//     of ours that FlightGear searches before its own (`--data=DIR`, which
//     looks there for Protocol/NAME.xml), so nothing Debian owns is touched.
//   - commands out: the property server (`--telnet=PORT`), in its "data" mode
//     ("set PATH VALUE", "get PATH" answered by the bare value). The generic
//     autopilot's locks and settings take the gauges' heading, vertical speed
//     and altitude; start-up is watched through /sim/fdm-initialized.
//
// Units: FlightGear's (feet, knots, feet per second, degrees Fahrenheit,
// US gallons) in a Sample; the host's aircraft state (aircraft/aircraft.h)
// after to_aircraft().
//
// Threads: everything runs on the caller's thread (the scenario runner's or
// the cockpit's simulation thread). Sockets are non-blocking or time-bounded:
// a FlightGear that stops answering never holds a frame for long.
#pragma once

#include "panelhost/aircraft/aircraft.h"
#include "panelhost/aircraft/flight.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace panelhost::flightgear {

// ===========================================================================
// The state FlightGear sends, in its own units.
struct Sample {
    // Time
    double elapsed_s = 0;           // simulated seconds since FlightGear started
    double clock_s = 0;             // simulated UTC time of day, seconds
    double speed_up = 1;            // simulated seconds per real second
    // Position and motion
    double lat_deg = 0, lon_deg = 0;
    double altitude_ft = 0;
    double ground_elevation_ft = 0;
    double heading_true_deg = 0;
    double heading_mag_deg = 0;
    double track_true_deg = 0;
    double airspeed_kt = 0;         // indicated
    double true_airspeed_kt = 0;
    double ground_speed_kt = 0;
    double vertical_speed_fps = 0;
    bool on_ground = false;
    // The world
    double wind_from_deg = 0;       // true
    double wind_speed_kt = 0;
    double magnetic_variation_deg = 0; // east positive
    // Fuel: the two wing tanks
    double fuel_left_gal = 0, fuel_right_gal = 0;
    double capacity_left_gal = 0, capacity_right_gal = 0;
    double fuel_lb_per_gal = 0;
    // First engine (a piston engine has no N1 and N2: they stay 0)
    double n1_pct = 0, n2_pct = 0;
    double egt_degf = 0;
    double fuel_flow_gph = 0;
    // Controls
    double throttle = 0;            // the pilot's lever, 0..1
    double flaps_norm = 0;          // 0 up .. 1 fully out
    bool parking_brake = false;
    // Autopilot, as FlightGear holds it (for latency measurement and display)
    double ap_true_heading_deg = 0;
};

// Name of our protocol (Protocol/NAME.xml in the data folder).
constexpr const char* PROTOCOL_NAME = "panelhost";
// The protocol file FlightGear reads.
std::string protocol_xml();
// Writes DIR/Protocol/panelhost.xml (folders made as needed); throws
// HostError when it cannot.
void write_protocol(const std::string& data_dir);
// Reads one line as FlightGear sends it. False when it is not one: another
// count of values, or a value that is not a number where one is due.
bool parse_sample(const std::string& line, Sample* out);

// ===========================================================================
// What an aircraft can do: the autopilot commands are limited to it.
struct AircraftProfile {
    const char* name;               // FlightGear's --aircraft
    double cruise_kt;               // airspeed it is placed in the air with
    double min_climb_kt;            // below this it does not climb, it levels off
    double recover_kt;              // below this it descends to gain speed
    double climb_fpm;               // most it climbs without losing much speed
    double descent_fpm;             // most it descends without gaining much
    double climb_throttle;          // throttle (0..1) while climbing
    double cruise_throttle;         // throttle level and descending
    const char* throttle_property;  // the pilot's throttle (the aircraft's own rules copy it to the engine)
};
// The known profile of an aircraft; null when there is none.
const AircraftProfile* find_profile(const std::string& name);
const std::vector<AircraftProfile>& profiles();

// The host's aircraft state from a sample. Time counts from `start_elapsed_s`
// (FlightGear's elapsed time when the link took over).
struct Converted {
    AircraftState state;
    AircraftSettings world;
    double clock_s = 0;
};
Converted to_aircraft(const Sample& sample, double start_elapsed_s);

// ===========================================================================
// The gauges' autopilot commands turned into FlightGear's generic autopilot:
// heading hold on the heading the gauges select (held as a true heading,
// because the c172p's directional gyro drifts from the magnetic heading
// unless the pilot aligns it; the heading bug is set to the magnetic value
// for the panel), vertical-speed hold towards the selected altitude at the
// selected rate cut to the profile, altitude hold once within CAPTURE_FT;
// the throttle set by the profile for a climb or for the rest. (The generic
// autothrottle cannot be used: the c172p copies the pilot's throttle onto the
// engine's every frame, over the autopilot's.)
struct PropertySet {
    std::string path;
    std::string value;
    bool operator==(const PropertySet& o) const { return path == o.path && value == o.value; }
};

class Autopilot {
public:
    static constexpr double CAPTURE_FT = 100.0;

    explicit Autopilot(const AircraftProfile& profile) : profile_(profile) {}
    // What to set for the aircraft's selections now; only what changed since
    // the last call (everything on the first call or after reset()).
    std::vector<PropertySet> update(const AircraftState& state, double magnetic_variation_deg);
    // The flaps and throttle again when FlightGear shows others: the
    // aircraft's own start-up scripts set them back after the autopilot took
    // over.
    std::vector<PropertySet> controls_again(const Sample& shown) const;
    void reset();
    // "" or what the pilot should know: the commanded vertical speed was cut
    // to what the aircraft can hold.
    const std::string& note() const { return note_; }
    double commanded_vertical_speed_fpm() const { return vs_fpm_; }

private:
    const AircraftProfile& profile_;
    std::vector<PropertySet> sent_;   // last value of every path set
    bool captured_ = false;
    double captured_at_ft_ = 0;
    double vs_fpm_ = 0;
    std::string note_;
};

// ===========================================================================
// The property server, in data mode. Calls are bounded by a timeout; a
// broken connection closes it (connected() false) and throws HostError.
class PropertyClient {
public:
    PropertyClient() = default;
    ~PropertyClient();
    PropertyClient(const PropertyClient&) = delete;
    PropertyClient& operator=(const PropertyClient&) = delete;

    // Connects (retrying until `timeout_s`); false when nothing answers.
    bool connect(const std::string& host, int port, double timeout_s);
    // A flag another thread may set to end the waits of connect() and get()
    // early (connect() then fails, get() throws); it must outlive the client.
    void watch(const std::atomic<bool>* cancelled) { cancelled_ = cancelled; }
    bool connected() const { return fd_ >= 0; }
    void close();
    void set(const std::string& path, const std::string& value);
    std::string get(const std::string& path, double timeout_s = 5.0);

private:
    void send_line(const std::string& line);
    bool cancelled() const { return cancelled_ && cancelled_->load(); }
    int fd_ = -1;
    const std::atomic<bool>* cancelled_ = nullptr;
    std::string pending_;             // bytes read beyond the last line
};

// ===========================================================================
// FlightGear's UDP state stream.
class StateReceiver {
public:
    StateReceiver() = default;
    ~StateReceiver();
    StateReceiver(const StateReceiver&) = delete;
    StateReceiver& operator=(const StateReceiver&) = delete;

    // Listens on ADDR:PORT (0: any free port); throws HostError when it
    // cannot. Returns the port.
    int listen(const std::string& address, int port);
    int port() const { return port_; }
    // Waits up to `timeout_s` for datagrams, then takes every one waiting;
    // the newest sound line goes to `out`. False when none came.
    bool receive(Sample* out, double timeout_s);

private:
    int fd_ = -1;
    int port_ = 0;
};

// ===========================================================================
// Starting FlightGear: fgfs under the X display, or under xvfb-run when there
// is none, with drawing, sound, AI traffic and network off, the aircraft in
// the air at the given place; stopped (its whole process group) on stop() or
// destruction.
struct LaunchOptions {
    std::string aircraft = "c172p";
    double lat_deg = 0, lon_deg = 0;
    double altitude_ft = 3000;
    double heading_true_deg = 0;
    double airspeed_kt = 0;         // 0: the profile's cruise speed
    double speed_up = 1;
    std::string run_dir;            // data folder, FlightGear's home and log
    std::string fgfs = "fgfs";      // program (found on PATH and in /usr/games)
};

class Launcher {
public:
    Launcher() = default;
    ~Launcher() { stop(); }
    Launcher(const Launcher&) = delete;
    Launcher& operator=(const Launcher&) = delete;

    // Starts fgfs sending its state to 127.0.0.1:state_port; returns the
    // property server's port. Throws HostError when it cannot start.
    int start(const LaunchOptions& options, int state_port);
    // The command line start() runs (for the log and the README's by-hand way).
    static std::vector<std::string> command_line(const LaunchOptions& options, const std::string& data_dir,
                                                 int state_port, int property_port, bool under_xvfb);
    bool running() const;
    void stop();
    // Once FlightGear is ready: keeps the navigation cache it built for the
    // next start (see launcher.cpp).
    void keep_navdata_cache() const;
    const std::string& log_path() const { return log_; }

private:
    void start_guardian();

    pid_t pid_ = -1;                 // leader of the process group
    pid_t guardian_ = -1;            // stops the group when the host is gone
    int guardian_pipe_ = -1;         // its pipe's writing end
    std::string log_;
    std::string home_;               // FlightGear's home (FG_HOME)
};

// ===========================================================================
// The link: an outside flight model for the host's aircraft.
enum class Connection { Connecting, Connected, Lost };

struct LinkOptions {
    std::string host = "127.0.0.1"; // property server (connect mode)
    int property_port = 5401;
    int state_port = 5402;          // where FlightGear sends its state (0 with launch: any)
    bool launch = false;
    LaunchOptions launch_options;
    std::string aircraft = "c172p"; // profile when connecting to a running FlightGear
    // Real seconds for the flight model to be ready (FlightGear takes 20-50 s
    // to start on an idle machine, several times that on a busy one).
    double ready_timeout_s = 300;
    // No state for this long (real seconds) counts as lost (and shows so);
    // flights wait for it to come back up to give_up_after_s. FlightGear
    // stalls for tens of seconds when it loads scenery on a busy machine.
    double lost_after_s = 10.0;
    double give_up_after_s = 120.0;
    // Real seconds a frame waits for new state: frames that wait keep
    // FlightGear's pace (scenarios); 0 takes the latest without waiting (the
    // cockpit, which paces its frames itself).
    double frame_wait_s = 0.1;
    // Set from another thread to give up a start-up in progress (the
    // cockpit, whose start-up runs beside its frames): the constructor then
    // throws within about half a second. Null: it runs to its end.
    std::shared_ptr<std::atomic<bool>> cancelled;
};

class Link : public OutsideFlightModel {
public:
    // Launches FlightGear or connects to it, and waits until its flight model
    // is ready and its state arrives. Throws HostError with a clear message
    // when it does not within the time allowed, or when it was cancelled.
    // It may run on another thread than the frames that use the link after.
    explicit Link(const LinkOptions& options);
    ~Link() override;

    void update(Aircraft& aircraft) override;
    void command(const Aircraft& aircraft, uint32_t id, int32_t value) override;
    // Connected, or lost for less than give_up_after_s.
    bool alive() const override;

    // Tries again after the connection was lost (the property server and the
    // state stream); true when state arrives again.
    bool reconnect(double timeout_s);
    // Sets FlightGear's speed-up (simulated seconds per real second).
    void set_speed_up(double factor);

    Connection connection() const { return connection_; }
    // One line for the cockpit: "FlightGear c172p: connected", "... lost: ...".
    std::string status() const;
    const AircraftProfile& profile() const { return *profile_; }
    const Autopilot& autopilot() const { return autopilot_; }

    // Figures for the report.
    double startup_s() const { return startup_s_; }
    // Time from a heading sent to FlightGear until its state shows it (real
    // seconds): the commands' round trip through the link. -1 when none yet.
    double max_command_latency_s() const { return max_latency_s_; }
    double mean_command_latency_s() const { return latency_count_ ? latency_sum_s_ / latency_count_ : -1; }
    // How old the newest state was when a frame took it (real seconds since
    // it arrived), over the frames while connected. -1 when none yet.
    double max_state_age_s() const { return max_age_s_; }
    double mean_state_age_s() const { return age_count_ ? age_sum_s_ / age_count_ : -1; }

private:
    void engage(Aircraft& aircraft);
    void send(const std::vector<PropertySet>& sets);
    bool wait_for_state(double timeout_s);
    bool cancelled() const { return options_.cancelled && options_.cancelled->load(); }

    LinkOptions options_;
    const AircraftProfile* profile_ = nullptr;
    Launcher launcher_;
    StateReceiver receiver_;
    PropertyClient properties_;
    Autopilot autopilot_;
    Connection connection_ = Connection::Connecting;
    std::string fault_;                // why it was lost

    Sample last_{};
    bool have_sample_ = false;
    double start_elapsed_s_ = -1;      // FlightGear's elapsed time at the take-over
    std::chrono::steady_clock::time_point last_state_at_;
    std::chrono::steady_clock::time_point sent_all_at_;
    bool engaged_ = false;
    double speed_up_ = 0;              // asked for (0: as FlightGear has it); set again with the rest

    double startup_s_ = 0;
    // A new heading sent and not yet seen back.
    std::string heading_sent_;
    double awaited_heading_deg_ = -1;
    std::chrono::steady_clock::time_point awaited_since_;
    double max_latency_s_ = -1, latency_sum_s_ = 0;
    int latency_count_ = 0;
    double max_age_s_ = -1, age_sum_s_ = 0;
    long age_count_ = 0;
};

} // namespace panelhost::flightgear
