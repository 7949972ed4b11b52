// A saved session (session_journal.h) replayed in the cockpit, in both its
// homes: the page hands the script over, the cockpit reads and checks all of
// it before anything changes, then plays it tick by tick on its own host,
// in a folder of its own (the run folder's `replay/`, so the pilot's plan
// library and databases stay as they are), at the pace it was flown times
// the replay's speed (1 to 64), with pause. Its expectations are checked as
// they are reached; the failures are published for the page.
//
// Accepted form: the lines a saved session holds, read by the scenario
// language's own reader (script_reader.h: comments, quoted words,
// here-documents) and checked word for word against the runner's and the
// aircraft's command tables, so a line means here what it means to
// `panelhost run`:
//   tempdir, print ...               nothing to do (the replay has its folder)
//   write FILE [crlf|base64] <<END   FILE one of SESSION_FILES: the gauge's
//   remove FILE                      databases, the airway file, the plan library
//   load MODULE                      a module this cockpit runs, by bare name
//   unload NAME, gauge NAME          a gauge loaded (gauge or module name)
//   press KEY [KEY ...], click X Y   keys the current gauge has; gauge pixels
//   aircraft ...                     the aircraft's commands
//   fly frames N SECONDS             frames of SECONDS each, once it is placed
//   expect text|contains|colour|color|hidden|visible|icon|needle ELEM ...
//                                    on an element the current gauge has, of its kind
//   expect aircraft near|distance|altitude|heading|phase ...
// and navdata.fmc and airdata.fmc written before the first line that runs
// the gauges (press, click, fly frames). Anything else is refused with one
// line "NAME:LINE: fault": another command (a file of other words: "not a
// scenario"), a file the session does not carry (copy, include, cd: it
// refers to files beside it), a module or database it does not carry, a
// key or element the gauge has not, a damaged here-document, a number out
// of its range, more frames than a run counts, more than MAX_SESSION_BYTES.
#pragma once

#include "panelhost/aircraft/flight_commands.h"
#include "panelhost/core/panel_host.h"
#include "panelhost/scenario/command_table.h"
#include "panelhost/server/cockpit_aircraft.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace panelhost::server {

constexpr size_t MAX_SESSION_BYTES = size_t{256} << 20;
// The files a session writes into its folder.
inline constexpr const char* SESSION_FILES[] = {"navdata.fmc", "airdata.fmc", "siddata.fmc",
                                                "stardata.fmc", "airways.txt", "FMSplans.fmc"};

class SessionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a session is checked against: each gauge the cockpit runs.
struct GaugeInfo {
    std::string module;                          // "Corvane"
    std::string gauge;                           // "HOV.FMC"
    std::vector<std::string> keys;               // mouse areas by name
    std::vector<ElementKind> kinds;              // elements by tree index
    std::map<std::string, int> names;            // element names -> index
};
GaugeInfo gauge_info(const Gauge& gauge);

struct SessionStep {
    enum class Kind : uint8_t { Nothing, Write, Remove, Load, Unload, Gauge, Press, Click, Aircraft, Frames, Expect };
    Kind kind = Kind::Nothing;
    int line = 0;
    ScriptLine words;                            // as the command table took them
    std::string bytes;                           // Write: the file's bytes
    int count = 0;                               // Frames
    double seconds = 0;
    const ScriptCommand<FlightCommands::Handler>* row = nullptr;   // Aircraft, and aircraft expectations
};

struct SessionScript {
    std::string name;                            // as the pilot's file was called
    std::vector<SessionStep> steps;
    int last_line = 0;
    uint64_t frames = 0;
};

// Reads and checks a whole session; throws SessionError("NAME:LINE: fault").
SessionScript read_session(const std::string& name, std::string_view text, const std::vector<GaugeInfo>& gauges);

class SessionReplay {
public:
    // What the replay drives, in the cockpit's executor: its host, its
    // frames (which publish, log and record as any frames do) and what the
    // cockpit learns from keys and changed files.
    struct Cockpit {
        Host& host;
        std::function<void(int count, double seconds_each)> frames;
        std::function<void(const std::string& key, const ClickResult&)> key_taken;   // on the CDU
        std::function<void()> gauges_changed;     // a gauge loaded or unloaded
        std::function<void()> files_changed;      // a file written or removed
    };

    // `folder`: where its files go (the current folder, where the gauges
    // look); `gauge_dir`: where its modules are found; `ticks_per_second`:
    // the cockpit's, which made the frames of a paused stretch.
    SessionReplay(SessionScript script, std::filesystem::path folder, std::string gauge_dir, int ticks_per_second);
    ~SessionReplay();

    // Plays as much of the session as `real_seconds` of real time allow at
    // its speed, at most MAX_REPLAY_FRAMES_PER_TICK frames.
    void advance(double real_seconds, Cockpit& cockpit);

    // The aircraft as the cockpit shows it: the one the session's lines fly
    // (its placements are refused: the session places it).
    std::unique_ptr<CockpitAircraft> aircraft();

    void set_paused(bool paused) { paused_ = paused; }
    bool paused() const { return paused_; }
    void set_speed(int speed) { speed_ = speed; }
    int speed() const { return speed_; }
    bool done() const { return done_; }
    size_t failures() const { return failures_.size() + failures_dropped_; }

    // {"file", "line", "lines", "frame", "frames", "speed", "paused", "done",
    //  "expectations", "failed", "failures": ["NAME:LINE: expected ..."],
    //  "error": "" or why it stopped}
    nlohmann::json status() const;

private:
    void run_step(const SessionStep& step, Cockpit& cockpit);
    double frame_cost_s(double seconds_each);
    void expect(bool holds, const std::string& expected, const std::string& got);
    ScriptAccess access(Cockpit& cockpit);

    SessionScript script_;
    std::filesystem::path folder_;
    std::string gauge_dir_;
    double tick_s_;
    FlightCommands flight_;
    std::ostringstream sink_;                    // what `aircraft state` prints
    Gauge* current_ = nullptr;
    size_t at_ = 0;                              // the step being played
    int frames_into_step_ = 0;
    uint64_t frames_run_ = 0;
    double budget_s_ = 0;                        // original time the replay may still play this tick
    bool paused_ = false, done_ = false;
    int speed_ = 1;
    int expectations_ = 0;
    std::vector<std::string> failures_;
    size_t failures_dropped_ = 0;
    std::string error_;
};

} // namespace panelhost::server
